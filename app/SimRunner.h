#pragma once
// `borer sim`: the real scenes at a fixed frame duration with no window.
#include <string>
#include <vector>

#include "platform/json.h"

namespace borer {

class Program;

struct SimOptions {
  double seconds = 60;
  double fps = 60;
  std::string configFile;
  std::string dataDir;
  bool json = false;
  /// "accept": answer a GDPR consent popup the way a player would.
  std::string consent;
  /// Modules to switch off through the opt-out popup once the game scene runs.
  std::vector<std::string> optOut;
};

/// Runs the simulation; returns the process exit code.
int RunSim(const SimOptions& options);

/// The end-of-run summary (also used by tests and the front end).
platform::Json BuildSummary(Program& program, long long frames);

}  // namespace borer
