#pragma once
// "payback": the upgrade that earns its price back soonest, judged from the
// pay per layer and the dig pace this run has measured so far, and saved up
// for when it is not yet affordable.
//
// Pace is measured between two layer payments made at the same speed level.
// A refine or extraction level adds `layerValueIncrement` to every layer, so
// it earns increment / (seconds per layer). A speed level earns layerValue ×
// the extra layers per second it brings, predicted from the change the last
// measured speed levels made; until two speed levels have been measured, the
// next one is assumed to shorten a layer by kAssumedSpeedGain. Nothing is
// bought before the first pace measurement.
#include <map>

#include "lab/strategies/Strategy.h"

namespace borer::lab {

class PaybackFirst : public Strategy {
 public:
  /// Share of a layer's time the next speed level is assumed to save while
  /// the run has not measured one.
  static constexpr double kAssumedSpeedGain = 0.10;

  std::optional<Upgrade> Choose(const ShopView& shop) override;

  /// Seconds for the price of `offer` to come back at the measured pace;
  /// nullopt while it cannot be judged or the upgrade would earn nothing.
  std::optional<double> PaybackSeconds(const ShopView& shop, const Offer& offer) const;

 private:
  void Measure(const ShopView& shop);
  /// Measured seconds per layer at `level` or the nearest level below it.
  std::optional<std::pair<int, double>> PaceAtOrBelow(int level) const;

  struct Pace {
    double seconds = 0;  ///< sum of the measured intervals
    int layers = 0;      ///< how many
  };
  std::map<int, Pace> pace_;  ///< by speed level
  int lastLayers_ = -1;
  double lastPaidAt_ = 0;
  int lastPaidSpeedLevel_ = 0;
  bool speedChangedSincePayment_ = true;
  int lastSpeedLevel_ = 0;
};

}  // namespace borer::lab
