#pragma once
// The options of `borer play`. The program reads them; the window front end,
// a module the program opens only for `play` (app/cli/WindowModule.h), runs them.
#include <string>

namespace CLI {
class App;
}

namespace borer {

struct PlayOptions {
  /// Seconds of frame time to run; 0 runs until the window closes.
  double seconds = 0;
  /// Write the last frame here as PNG (empty: no screenshot).
  std::string screenshot;
  std::string configFile;
  std::string dataDir;
  int width = 720;
  int height = 1280;
  /// 0: each frame lasts as long as it really took. Above 0: every frame
  /// lasts exactly 1/fps seconds and frames follow each other as fast as
  /// they render (repeatable screenshots).
  double fps = 0;
  /// At most this many frames a second; 0: no cap. Below 0: the default,
  /// 60 with the real clock and no cap with a fixed frame rate (--fps).
  double maxFps = -1;
  bool vsync = true;
};

void AddPlayOptions(CLI::App& app, PlayOptions& options);

/// The usage problem of the options, named by option; empty when they can be honoured.
std::string PlayOptionsProblem(const PlayOptions& options);

}  // namespace borer
