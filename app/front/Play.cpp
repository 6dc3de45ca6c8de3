#include "app/front/Play.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>

#include "app/Program.h"
#include "app/front/FrontEnd.h"

namespace borer {

namespace {

// A frame that stalls (a dragged window, a breakpoint) counts as this long at
// most, so the game never leaps ahead.
constexpr double kLongestFrame = 0.1;
// Without vsync a real-clock window would spin; frames are spaced at least this far.
constexpr double kShortestFrame = 1.0 / 240.0;

bool Validate(const PlayOptions& o, std::string* error) {
  if (!(o.seconds >= 0) || !std::isfinite(o.seconds) || o.seconds > 1e6) {
    *error = "--seconds must be a number from 0 to 1000000";
    return false;
  }
  if (!(o.fps >= 0) || !std::isfinite(o.fps) || o.fps > 10000) {
    *error = "--fps must be 0 (the real clock) or a number up to 10000";
    return false;
  }
  if (o.width < 180 || o.width > 8192 || o.height < 320 || o.height > 8192) {
    *error = "--width must be from 180 and --height from 320, both up to 8192 pixels";
    return false;
  }
  if (!o.screenshot.empty() && o.seconds <= 0) {
    *error = "--screenshot needs --seconds: the picture is the last frame of the run";
    return false;
  }
  return true;
}

}  // namespace

void AddPlayOptions(CLI::App& app, PlayOptions& o) {
  app.add_option("--seconds", o.seconds, "Seconds to run, then exit (0: until the window closes)")
      ->capture_default_str();
  app.add_option("--screenshot", o.screenshot, "Write the last frame to this PNG file (needs --seconds)");
  app.add_option("--config", o.configFile, "JSON file merged over assets/config.json");
  app.add_option("--data-dir", o.dataDir, "Data folder (default: the persistent data folder)");
  app.add_option("--width", o.width, "Window width in pixels")->capture_default_str();
  app.add_option("--height", o.height, "Window height in pixels")->capture_default_str();
  app.add_option("--fps", o.fps,
                 "Fixed frame rate: every frame lasts 1/F seconds and frames run as fast as they render "
                 "(0: the real clock)")
      ->capture_default_str();
  app.add_flag("!--no-vsync", o.vsync, "Do not wait for the display between frames");
}

int RunPlay(const PlayOptions& options) {
  std::string error;
  if (!Validate(options, &error)) {
    std::fprintf(stderr, "borer play: %s\n", error.c_str());
    return 2;
  }
  Program program;
  ProgramOptions po;
  po.configOverride = options.configFile;
  po.dataDir = options.dataDir;
  po.quietTerminal = true;
  if (!program.Init(po, &error)) {
    std::fprintf(stderr, "borer play: %s\n", error.c_str());
    return 2;
  }

  platform::WindowSettings ws;
  ws.width = options.width;
  ws.height = options.height;
  ws.vsync = options.vsync;
  auto front = front::FrontEnd::Open(ws, &error);
  if (!front) {
    std::fprintf(stderr,
                 "borer play: %s\n"
                 "  Without a display, render offscreen (SDL_VIDEODRIVER=offscreen borer play --seconds 10 "
                 "--screenshot shot.png) or simulate (borer sim).\n",
                 error.c_str());
    return 2;
  }
  front->SetCapture(!options.screenshot.empty());
  front->Attach(program.world());
  program.Start();

  const bool fixed = options.fps > 0;
  const double fixedFrame = fixed ? 1.0 / options.fps : 0;
  double elapsed = 0;
  double last = platform::Window::Seconds();
  double frame = 1.0 / 60.0;  // the first frame of the real clock
  while (options.seconds <= 0 || elapsed < options.seconds) {
    if (fixed) frame = fixedFrame;
    if (!front->Frame(static_cast<float>(frame))) break;
    elapsed += frame;
    if (!fixed) {
      double now = platform::Window::Seconds();
      if (now - last < kShortestFrame) {
        std::this_thread::sleep_for(std::chrono::duration<double>(kShortestFrame - (now - last)));
        now = platform::Window::Seconds();
      }
      frame = std::clamp(now - last, 0.0, kLongestFrame);
      last = now;
    }
  }

  // Everything the game changes is saved when it changes; closing adds nothing.
  int code = 0;
  if (!options.screenshot.empty()) {
    if (!front::WritePng(front->lastFrame(), options.screenshot, &error)) {
      std::fprintf(stderr, "borer play: %s\n", error.c_str());
      code = 1;
    }
  }
  front.reset();
  return code;
}

}  // namespace borer
