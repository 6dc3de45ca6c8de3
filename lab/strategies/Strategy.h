#pragma once
// A way of spending money on upgrades. The lab shows a strategy the upgrade
// panel after every frame; the strategy names at most one upgrade to buy, and
// the lab presses that button the way a player would (a button that does not
// take the press buys nothing).
//
// To add one: derive from Strategy in this folder and list it in
// StrategyRegistry.cpp.
#include <optional>

#include "lab/strategies/Upgrade.h"

namespace borer::lab {

class Strategy {
 public:
  virtual ~Strategy() = default;
  /// Called after every frame of the game scene, so a strategy can also
  /// measure the run; returns the upgrade to buy now, if any.
  virtual std::optional<Upgrade> Choose(const ShopView& shop) = 0;
  /// False for a strategy that never buys anything, so a milestone on an
  /// upgrade's level is known at once to be out of its reach.
  virtual bool Buys() const { return true; }
};

/// The cheapest interactable upgrade (ties in the panel's order); none when no
/// button takes a press. Shared by the strategies that fall back on it.
std::optional<Upgrade> CheapestInteractable(const ShopView& shop);

}  // namespace borer::lab
