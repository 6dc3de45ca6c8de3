#pragma once
// A sweep's grid: every combination of the swept settings' values, each
// with every strategy, as runs with stable ids. The plan is all a back end
// needs to start the runs (on this machine or elsewhere) and all the runs
// table needs to assemble their results; it is kept as DIR/sweep.json so an
// interrupted sweep resumes the same grid.
#include <optional>
#include <string>
#include <vector>

#include "lab/RunSetup.h"
#include "platform/Json.h"

namespace borer::lab {

/// One swept setting: "GameManager.layerValue" with its values "100", "150";
/// or one of the player's ("reaction", see IsPlayerKey).
struct SweptSetting {
  std::string key;
  std::vector<std::string> values;
};

/// One run of the grid.
struct PlannedRun {
  std::string id;                   ///< "007": its folder under DIR/runs/
  std::vector<std::string> values;  ///< one per swept setting, in the plan's order
  int player = 0;                   ///< the player's number in a cohort, 1..N, used as its seed; 0 outside a cohort
  RunSetup setup;
};

struct SweepPlan {
  std::vector<SweptSetting> swept;
  std::vector<std::string> strategies = {"none"};
  /// Everything but the settings and the strategy, shared by every run.
  RunSetup base;
  /// Players per grid point and strategy (a cohort, seeds 1..players); 0:
  /// one run each, with the base's seed.
  int players = 0;

  /// Parses one --set of a sweep, "K=V1,V2,..." (commas inside [] or {} or
  /// quotes belong to a value); nullopt with an error naming the text.
  static std::optional<SweptSetting> ParseSwept(const std::string& text, std::string* error);

  /// Every run, the first swept setting varying slowest, then the strategy,
  /// then the player fastest. Ids are the run's place in that order,
  /// zero-padded to the same width.
  std::vector<PlannedRun> Expand() const;
  size_t size() const;
  /// True when some run's player plays in sittings, so calendar time differs
  /// from play time.
  bool HasSessions() const;
  /// Runs per grid point and strategy: the cohort's players, or 1.
  size_t runsPerPoint() const { return players > 0 ? static_cast<size_t>(players) : 1; }

  platform::Json ToJson() const;
  static std::optional<SweepPlan> FromJson(const platform::Json& json);
};

}  // namespace borer::lab
