#pragma once
// The strategies by the names `borer sim --strategy` takes.
#include <memory>
#include <string>
#include <vector>

#include "lab/strategies/Strategy.h"

namespace borer::lab {

/// Every name, in the order help texts list them ("none" first).
const std::vector<std::string>& StrategyNames();
/// A fresh strategy for `name`; null for a name that is not listed.
std::unique_ptr<Strategy> MakeStrategy(const std::string& name);

}  // namespace borer::lab
