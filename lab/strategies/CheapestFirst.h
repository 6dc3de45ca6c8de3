#pragma once
// "cheapest": whenever a button takes a press, the cheapest such upgrade.
#include "lab/strategies/Strategy.h"

namespace borer::lab {

class CheapestFirst : public Strategy {
 public:
  std::optional<Upgrade> Choose(const ShopView& shop) override { return CheapestInteractable(shop); }
};

}  // namespace borer::lab
