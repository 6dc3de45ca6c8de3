/*
 * Translates upgrades to and from their names and picks the cheapest one that can be pressed.
 */
#include "lab/strategies/Strategy.h"

namespace borer::lab {

const char* UpgradeName(Upgrade upgrade) {
  switch (upgrade) {
    case Upgrade::Speed: return "speed";
    case Upgrade::Refine: return "refine";
    case Upgrade::Extraction: return "extraction";
  }
  return "";
}

std::optional<Upgrade> UpgradeByName(const std::string& name) {
  for (Upgrade u : kUpgrades)
    if (name == UpgradeName(u)) return u;
  return std::nullopt;
}

std::optional<Upgrade> CheapestInteractable(const ShopView& shop) {
  const Offer* best = nullptr;
  // The strict comparison keeps the earlier offer on a tie: with prices 50, 40 and 40, all
  // interactable, refine wins over extraction.
  for (const Offer& offer : shop.offers)
    if (offer.interactable && (!best || offer.price < best->price)) best = &offer;
  if (!best) return std::nullopt;
  return best->upgrade;
}

}  // namespace borer::lab
