#pragma once
// "speed-first", "refine-first", "extraction-first": that upgrade whenever its
// button takes a press, otherwise the cheapest one that does.
#include "lab/strategies/Strategy.h"

namespace borer::lab {

class PreferredUpgrade : public Strategy {
 public:
  explicit PreferredUpgrade(Upgrade preferred) : preferred_(preferred) {}
  std::optional<Upgrade> Choose(const ShopView& shop) override {
    if (shop.offer(preferred_).interactable) return preferred_;
    return CheapestInteractable(shop);
  }

 private:
  Upgrade preferred_;
};

}  // namespace borer::lab
