#pragma once
// `borer tune KEY --until MILESTONE --target SECONDS`: the value of a
// numeric setting that puts a milestone at a target time, found by a
// bracketed search over the real game.
//
// Each step runs a handful of values across the current bracket at once (a
// sweep of its own in DIR/step-N, so every run is kept and a rerun of the
// same tune reuses them), keeps the two neighbouring values between which
// the milestone's time crosses the target, and narrows to them, until they
// are one apart (a whole-number setting) or within --precision of each other.
// With --players the measure is the cohort's --percentile (players who never
// reach count as later than every time). A milestone time that is not
// monotonic in the setting over the range is said, with the values showing it.
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "lab/Player.h"

namespace CLI {
class App;
class Option;
}

namespace borer::lab {

struct TuneOptions {
  std::string key;  ///< "GameManager.layerValue"
  std::string until;
  double target = 0;
  std::string range;  ///< "LO..HI"; default a quarter to four times the current value
  std::string out;    ///< default tune-KEY
  double percentile = 50;
  int players = 0;
  std::string strategy = "none";
  std::vector<std::string> settings;
  std::string configFile;
  double fps = 60;
  double seconds = 0;       ///< each run's bound; 0: three times the target
  double precision = 0.001;  ///< share of the value the bracket narrows to (decimal settings)
  double every = 10;
  int jobs = 0;
  bool json = false;
  PlayerSettings player;
  const CLI::Option* percentileOption = nullptr;
};

/// Values a step runs: both ends and seven between them at the first step,
/// the seven between the bracket's ends after it.
inline constexpr int kTuneDivisions = 8;

/// The first neighbouring values (in order of value) whose times lie on
/// either side of `target` (a time above it on one, at or below on the
/// other); nullopt when none do.
std::optional<std::pair<double, double>> FirstCrossing(const std::map<double, double>& seconds, double target);
/// How many neighbouring pairs the target lies between.
int CountCrossings(const std::map<double, double>& seconds, double target);
/// Three values showing that the time is not monotonic (where the first
/// rise or fall began, its last value, and the first value that turns back);
/// nullopt when it is monotonic. Equal times turn nothing.
std::optional<std::array<double, 3>> FirstTurn(const std::map<double, double>& seconds);

void AddTuneOptions(CLI::App& tune, TuneOptions& options);
/// Returns the process exit code: 0 with an answer, 1 when the target lies
/// outside what the range gives (or runs failed), 2 for a usage error.
int RunTune(const TuneOptions& options);

}  // namespace borer::lab
