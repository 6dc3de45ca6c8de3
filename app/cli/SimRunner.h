#pragma once
// `borer sim`: the real scenes at a fixed frame duration with no window.
#include <string>
#include <vector>

#include "platform/Json.h"

namespace CLI {
class App;
}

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
  /// Run even when nothing can be saved: the preferences stay in memory.
  bool noSave = false;
  /// "accept": answer a GDPR consent popup the way a player would.
  std::string consent;
  /// Modules to switch off through the opt-out popup once the game scene runs.
  std::vector<std::string> optOut;
  /// Called between frames; may end the run early (not owned).
  FrameObserver* observer = nullptr;
};

/// Adds sim's options to its subcommand.
void AddSimOptions(CLI::App& app, SimOptions& options);

/// Runs the simulation; returns the process exit code (2 for bad options or
/// a run that could not save, 128 + the signal when a signal stopped it).
int RunSim(const SimOptions& options);

/// The end-of-run summary (also used by tests and the front end).
platform::Json BuildSummary(Program& program, long long frames);

/// The summary in a few lines for people (without --json).
std::string HumanSummary(const platform::Json& summary, double seconds, double fps, double realSeconds);

}  // namespace borer
