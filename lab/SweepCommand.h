#pragma once
// `borer sweep`: the grid of --set values × strategies, each run its own
// `borer sim` process on this machine's cores, into one sweep folder.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "lab/SlurmSweep.h"

namespace CLI {
class App;
class Option;
}

namespace borer::lab {

struct SweepOptions {
  std::vector<std::string> settings;  ///< "K=V1,V2,..."
  std::string strategies = "none";    ///< "A,B"
  double seconds = 60;
  double fps = 60;
  std::vector<std::string> until;
  double every = 10;
  std::string configFile;
  std::string out;
  int jobs = 0;  ///< 0: every available core
  bool resume = false;
  bool plot = false;
  std::string collect;  ///< --collect DIR: assemble a cluster sweep's results
  /// The player's settings, each "V1,V2,..." (one value or a grid), empty when not given.
  std::vector<std::pair<std::string, std::string>> player = {
      {"reaction", ""}, {"reaction-spread", ""}, {"mistakes", ""}, {"session", ""}, {"away", ""}};
  int players = 0;          ///< --players N: a cohort of N per grid point
  uint64_t seed = 1;        ///< the player's seed without a cohort
  bool mixVersions = false;  ///< --resume may finish another version's sweep
  SlurmOptions slurm;
  /// The sweep's own --seconds, to tell whether it was given.
  const CLI::Option* secondsOption = nullptr;
};

/// Adds the sweep's options to `sweep`.
void AddSweepOptions(CLI::App& sweep, SweepOptions& options);
/// Runs the sweep; returns the process exit code (0 when every run finished,
/// 1 when some failed, 2 for a usage error, 128 + N when signal N stopped it).
int RunSweep(const SweepOptions& options);

}  // namespace borer::lab
