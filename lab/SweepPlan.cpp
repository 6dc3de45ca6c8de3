/*
 * Turns the text of swept settings into the dimensions of a grid, counts and expands that grid
 * into runs, and converts the plan to and from JSON. Values stay as raw text from ParseSwept
 * through the JSON until Expand applies them to a run's setup. Ids come from position alone, so
 * reordering or adding settings, values, strategies or players can give an existing id to a
 * different run.
 */
#include "lab/SweepPlan.h"

#include <algorithm>

namespace borer::lab {

using platform::Json;

std::optional<SweptSetting> SweepPlan::ParseSwept(const std::string& text, std::string* error) {
  // Splits at the first '=', so a value may itself contain one.
  const size_t eq = text.find('=');
  if (eq == std::string::npos || eq == 0) {
    if (error) *error = "\"" + text + "\" must be Component.field=V1,V2,...";
    return std::nullopt;
  }
  SweptSetting s;
  s.key = text.substr(0, eq);
  std::string value;
  int depth = 0;
  bool quoted = false;
  auto flush = [&]() {
    // Rejects "K=", "K=1,,2" and "K=1," alike.
    if (value.empty()) {
      if (error) *error = "\"" + text + "\" has an empty value";
      return false;
    }
    s.values.push_back(value);
    value.clear();
    return true;
  };
  for (size_t i = eq + 1; i < text.size(); ++i) {
    const char c = text[i];
    // Appended before it is classified, so quotes and brackets stay part of the value; a
    // separating comma is taken off again below. "K=[1,2],3" gives "[1,2]" and "3".
    value += c;
    if (quoted) {
      // Takes the escaped character along unexamined, so \" does not end the quoted part.
      if (c == '\\' && i + 1 < text.size()) value += text[++i];
      else if (c == '"') quoted = false;
    } else if (c == '"') {
      quoted = true;
    } else if (c == '[' || c == '{') {
      ++depth;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    } else if (c == ',' && depth == 0) {
      value.pop_back();
      if (!flush()) return std::nullopt;
    }
  }
  if (quoted || depth != 0) {
    if (error) *error = "\"" + text + "\" has an unclosed quote or bracket";
    return std::nullopt;
  }
  // The last value has no comma after it to trigger the flush.
  if (!flush()) return std::nullopt;
  return s;
}

size_t SweepPlan::size() const {
  size_t n = strategies.size() * runsPerPoint();
  for (const SweptSetting& s : swept) n *= s.values.size();
  return n;
}

bool SweepPlan::HasSessions() const {
  // Sweeping "session" counts whatever its values are, so the table's columns depend on the plan
  // and not on single runs.
  if (base.player.session > 0) return true;
  for (const SweptSetting& s : swept)
    if (s.key == "session") return true;
  return false;
}

std::vector<PlannedRun> SweepPlan::Expand() const {
  const size_t total = size();
  // The width fits the highest index: 1000 runs end at "999", while 1001 need four digits. The
  // zero check keeps `total - 1` from wrapping.
  const size_t width = std::max<size_t>(3, std::to_string(total == 0 ? 0 : total - 1).size());
  std::vector<PlannedRun> runs;
  runs.reserve(total);
  std::vector<size_t> at(swept.size(), 0);
  for (size_t index = 0; index < total; ++index) {
    // Mixed-radix digits of the index: the strategy is the last digit.
    size_t rest = index;
    // With 2 players, 2 strategies and one setting of 2 values, index 5 gives player 5 % 2 = 1
    // (number 2), then strategy 2 % 2 = 0, then value 1, the second. An empty list makes the total
    // 0, so these divisions never see a zero.
    const size_t player = rest % runsPerPoint();
    rest /= runsPerPoint();
    const size_t strategy = rest % strategies.size();
    rest /= strategies.size();
    // Goes from the last setting to the first, so the first varies slowest.
    for (size_t k = swept.size(); k-- > 0;) {
      at[k] = rest % swept[k].values.size();
      rest /= swept[k].values.size();
    }
    PlannedRun run;
    std::string id = std::to_string(index);
    run.id = std::string(width - id.size(), '0') + id;
    run.setup = base;
    run.setup.strategy = strategies[strategy];
    if (players > 0) {
      run.player = static_cast<int>(player) + 1;
      // Replaces the base's seed. The same seeds recur at each grid point, so points are compared
      // over the same set of seeds.
      run.setup.player.seed = static_cast<uint64_t>(run.player);
    }
    for (size_t k = 0; k < swept.size(); ++k) {
      const std::string& value = swept[k].values[at[k]];
      run.values.push_back(value);
      // A player's setting goes to the player (the value was checked when
      // the sweep started); the others over the configuration.
      std::string ignored;
      if (IsPlayerKey(swept[k].key)) SetPlayerValue(run.setup.player, swept[k].key, value, &ignored);
      else run.setup.settings.push_back(swept[k].key + "=" + value);
    }
    runs.push_back(std::move(run));
  }
  return runs;
}

Json SweepPlan::ToJson() const {
  Json swept = Json::array();
  for (const SweptSetting& s : this->swept) swept.push_back({{"key", s.key}, {"values", s.values}});
  Json out = {{"swept", swept}, {"strategies", strategies}, {"base", base.ToJson()}};
  // Left out when 0, which FromJson restores as its default.
  if (players > 0) out["players"] = players;
  return out;
}

std::optional<SweepPlan> SweepPlan::FromJson(const Json& j) {
  try {
    SweepPlan plan;
    // A missing key or a wrong type throws here, and the catch below turns it into nullopt.
    for (const Json& s : j.at("swept"))
      plan.swept.push_back({s.at("key").get<std::string>(), s.at("values").get<std::vector<std::string>>()});
    plan.strategies = j.at("strategies").get<std::vector<std::string>>();
    plan.players = j.value("players", 0);
    if (plan.players < 0) return std::nullopt;
    auto base = RunSetup::FromJson(j.at("base"));
    if (!base || plan.strategies.empty()) return std::nullopt;
    // A setting without values would make the whole grid empty, so such a plan is refused.
    for (const SweptSetting& s : plan.swept)
      if (s.values.empty()) return std::nullopt;
    plan.base = *base;
    return plan;
  } catch (const Json::exception&) {
    return std::nullopt;
  }
}

}  // namespace borer::lab
