/*
 * Maps strategy names to factories in a single table, from which both the list of names and the
 * lookup are derived, so a new entry there reaches both.
 */
#include "lab/strategies/StrategyRegistry.h"

#include <functional>
#include <utility>

#include "lab/strategies/CheapestFirst.h"
#include "lab/strategies/NoPurchases.h"
#include "lab/strategies/PaybackFirst.h"
#include "lab/strategies/PreferredUpgrade.h"

namespace borer::lab {

namespace {

using Factory = std::function<std::unique_ptr<Strategy>()>;

// Built on the first call and kept for the rest of the program; the order of the entries is the
// order StrategyNames reports.
const std::vector<std::pair<std::string, Factory>>& Table() {
  static const std::vector<std::pair<std::string, Factory>> table = {
      {"none", [] { return std::make_unique<NoPurchases>(); }},
      {"cheapest", [] { return std::make_unique<CheapestFirst>(); }},
      {"speed-first", [] { return std::make_unique<PreferredUpgrade>(Upgrade::Speed); }},
      {"refine-first", [] { return std::make_unique<PreferredUpgrade>(Upgrade::Refine); }},
      {"extraction-first", [] { return std::make_unique<PreferredUpgrade>(Upgrade::Extraction); }},
      {"payback", [] { return std::make_unique<PaybackFirst>(); }},
  };
  return table;
}

}  // namespace

const std::vector<std::string>& StrategyNames() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> out;
    for (const auto& [name, factory] : Table()) out.push_back(name);
    return out;
  }();
  return names;
}

std::unique_ptr<Strategy> MakeStrategy(const std::string& name) {
  // Running the factory on each call gives every caller its own object, which matters because
  // PaybackFirst accumulates measurements of one run.
  for (const auto& [n, factory] : Table())
    if (n == name) return factory();
  return nullptr;
}

}  // namespace borer::lab
