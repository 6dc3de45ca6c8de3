#pragma once
// `borer play` (also `borer` with no command): the game in a window, with the
// real frame clock, until the window closes or the given seconds have run.
// Without a display it can still render through SDL's offscreen driver
// (SDL_VIDEODRIVER=offscreen) and write the last frame as a PNG; with no
// display, no driver asked for and no end, it says how and stops.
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

/// Runs the game in a window; returns the process exit code.
int RunPlay(const PlayOptions& options);

}  // namespace borer
