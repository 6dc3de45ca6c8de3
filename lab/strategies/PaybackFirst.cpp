#include "lab/strategies/PaybackFirst.h"

#include <cmath>

namespace borer::lab {

void PaybackFirst::Measure(const ShopView& shop) {
  const int speedLevel = shop.offer(Upgrade::Speed).level;
  if (speedLevel != lastSpeedLevel_) speedChangedSincePayment_ = true;
  lastSpeedLevel_ = speedLevel;
  if (lastLayers_ < 0) {
    lastLayers_ = shop.layersDug;
    return;
  }
  if (shop.layersDug == lastLayers_) return;
  // A layer was paid in this frame. The interval since the previous payment
  // measures the pace only if the machine ran at one speed all through it.
  if (!speedChangedSincePayment_ && shop.layersDug == lastLayers_ + 1 && lastPaidSpeedLevel_ == speedLevel) {
    Pace& p = pace_[speedLevel];
    p.seconds += shop.seconds - lastPaidAt_;
    p.layers += 1;
  }
  lastLayers_ = shop.layersDug;
  lastPaidAt_ = shop.seconds;
  lastPaidSpeedLevel_ = speedLevel;
  speedChangedSincePayment_ = false;
}

std::optional<std::pair<int, double>> PaybackFirst::PaceAtOrBelow(int level) const {
  auto it = pace_.upper_bound(level);
  if (it == pace_.begin()) return std::nullopt;
  --it;
  return std::make_pair(it->first, it->second.seconds / it->second.layers);
}

std::optional<double> PaybackFirst::PaybackSeconds(const ShopView& shop, const Offer& offer) const {
  const int speedLevel = shop.offer(Upgrade::Speed).level;
  const auto measured = PaceAtOrBelow(speedLevel);
  if (!measured || !(measured->second > 0)) return std::nullopt;
  // The share of a layer's time one speed level keeps: measured between the
  // two highest measured levels when there are two, else assumed.
  double perLevel = 1 - kAssumedSpeedGain;
  if (const auto before = PaceAtOrBelow(measured->first - 1); before && before->second > 0)
    perLevel = std::pow(measured->second / before->second, 1.0 / (measured->first - before->first));
  // A level bought since the last measurement counts as that gain already.
  const double secondsPerLayer = measured->second * std::pow(perLevel, speedLevel - measured->first);
  double earnsPerSecond = 0;
  if (offer.upgrade == Upgrade::Speed) {
    earnsPerSecond = shop.layerValue * (1 / (secondsPerLayer * perLevel) - 1 / secondsPerLayer);
  } else {
    earnsPerSecond = shop.layerValueIncrement / secondsPerLayer;
  }
  if (!(earnsPerSecond > 0) || !std::isfinite(earnsPerSecond)) return std::nullopt;
  return offer.price / earnsPerSecond;
}

std::optional<Upgrade> PaybackFirst::Choose(const ShopView& shop) {
  Measure(shop);
  const Offer* best = nullptr;
  double bestSeconds = 0;
  for (const Offer& offer : shop.offers) {
    if (offer.maxed()) continue;
    const auto seconds = PaybackSeconds(shop, offer);
    if (!seconds) continue;
    if (!best || *seconds < bestSeconds) {
      best = &offer;
      bestSeconds = *seconds;
    }
  }
  // Saving up for the best buy rather than spending on a worse one.
  if (best && best->interactable) return best->upgrade;
  return std::nullopt;
}

}  // namespace borer::lab
