#pragma once
// What one lab run is: the settings over the configuration, the strategy,
// the length, the milestones, the timeline's step and the player. A sweep expands its
// grid into these; `borer sim --result-dir` records the one it ran, so a
// finished run can be recognised by what it ran, not only by its folder.
#include <optional>
#include <string>
#include <vector>

#include "app/config/Config.h"
#include "lab/Player.h"
#include "platform/Json.h"

namespace borer::lab {

/// The configuration a run of `configFile` and `settings` has; nullopt with
/// the error naming the file or key when it does not load.
std::optional<Config> LoadRunConfig(const std::string& configFile, const std::vector<std::string>& settings,
                                    std::string* error);

/// `--every`: seconds of game time above 0; the problem in words, or empty.
std::string CheckEvery(double seconds);

struct RunSetup {
  std::string configFile;             ///< merged over the shipped configuration; may be empty
  std::vector<std::string> settings;  ///< "Component.field=VALUE", in order
  std::string strategy = "none";
  double seconds = 60;
  double fps = 60;
  std::vector<std::string> until;  ///< milestones as written, "refine=7"
  double every = 10;
  PlayerSettings player;  ///< how the simulated player reacts and errs, and its random seed

  /// Checks what `borer sim` would refuse before it runs: the strategy, the
  /// milestones, the length, the frame rate, the timeline's step and the
  /// player; and, with the configuration at hand, that every milestone can
  /// be reached at all (a level within its maximum, a strategy that buys).
  /// False with a one-line error naming the option.
  bool Check(std::string* error) const;

  platform::Json ToJson() const;
  static std::optional<RunSetup> FromJson(const platform::Json& json);
  bool operator==(const RunSetup& other) const { return ToJson() == other.ToJson(); }

  /// The `borer sim` arguments (without the program name) that make this run
  /// and publish it into `resultDir`.
  std::vector<std::string> SimArguments(const std::string& resultDir) const;
};

}  // namespace borer::lab
