#pragma once
// `borer sim` with the lab's options: a strategy that buys upgrades, the
// milestones that end the run, the timeline and purchase files, and a result
// folder published whole (what a sweep's runs write).
#include <string>
#include <vector>

#include "app/cli/SimRunner.h"
#include "lab/Player.h"

namespace CLI {
class App;
class Option;
}

namespace borer::lab {

/// Upper bound of a run given milestones but no --seconds: ten hours of game time.
inline constexpr double kUntilSeconds = 36000;

struct LabSimOptions {
  std::string strategy = "none";
  std::vector<std::string> until;
  std::string timelineFile;
  double every = 10;
  std::string purchasesFile;
  std::string resultDir;
  PlayerSettings player;
  /// The sim's own --seconds, to tell whether it was given.
  const CLI::Option* secondsOption = nullptr;
};

/// Adds --strategy, --until, --timeline, --every, --purchases, --result-dir
/// and the player's options to `sim`.
void AddLabSimOptions(CLI::App& sim, LabSimOptions& options);

/// Runs `borer sim` with the lab's options; returns the process exit code.
int RunLabSim(SimOptions sim, const LabSimOptions& options);

/// Adds the player's options (--reaction, --reaction-spread, --mistakes,
/// --session, --away) to a command, each as one number; `sim` and `tune`
/// take them so.
void AddPlayerOptions(CLI::App& command, PlayerSettings& player);

/// Names of the files in a result folder.
inline constexpr const char* kResultFile = "result.json";
inline constexpr const char* kTimelineFile = "timeline.csv";
inline constexpr const char* kPurchasesFile = "purchases.csv";

}  // namespace borer::lab
