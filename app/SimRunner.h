#pragma once
// `borer sim`: the real scenes at a fixed frame duration with no window.
#include <string>
#include <vector>

#include "platform/json.h"

namespace borer {

class FrameObserver;
class Program;

struct SimOptions {
  double seconds = 60;
  double fps = 60;
  std::string configFile;
  /// "Component.field=VALUE" settings merged over the configuration (--set).
  std::vector<std::string> settings;
  std::string dataDir;
  bool json = false;
  /// "accept": answer a GDPR consent popup the way a player would.
  std::string consent;
  /// Modules to switch off through the opt-out popup once the game scene runs.
  std::vector<std::string> optOut;
  /// Called between frames; may end the run early (not owned).
  FrameObserver* observer = nullptr;
};

/// Runs the simulation; returns the process exit code.
int RunSim(const SimOptions& options);

/// The end-of-run summary (also used by tests and the front end).
platform::Json BuildSummary(Program& program, long long frames);

}  // namespace borer
