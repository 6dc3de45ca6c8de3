#pragma once
// "none": buys nothing, as a run without a player.
#include "lab/strategies/Strategy.h"

namespace borer::lab {

class NoPurchases : public Strategy {
 public:
  std::optional<Upgrade> Choose(const ShopView&) override { return std::nullopt; }
  bool Buys() const override { return false; }
};

}  // namespace borer::lab
