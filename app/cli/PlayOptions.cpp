/*
 * Binds the play command's options to a PlayOptions and checks the filled struct. The two
 * frame-rate checks run as CLI11 validators while parsing and again in PlayOptionsProblem, which
 * also covers the window size and the screenshot rule, for which no validator is attached here.
 */
#include "app/cli/PlayOptions.h"

#include <CLI/CLI.hpp>

#include <cmath>

#include "app/cli/CommandLine.h"

namespace borer {

namespace {

// The window keeps at least this size (platform/window), so smaller asks are refused.
constexpr int kMinWidth = 180, kMinHeight = 320, kMaxSide = 8192;

// Zero is let through before CheckFps, whose range starts at 1. The rewording below counts on each
// problem text beginning with "must be".
std::string CheckPlayFps(double fps) {
  if (fps == 0) return {};
  std::string p = CheckFps(fps);
  // "must be a number from 1 to 1000, not 5000" with the real clock's 0 in front.
  return p.empty() ? p : "must be 0 (the real clock) or" + p.substr(std::string_view("must be").size());
}

std::string CheckMaxFps(double fps) { return CheckNumberBetween(fps, 0, 1000); }

}  // namespace

void AddPlayOptions(CLI::App& app, PlayOptions& o) {
  AddSecondsOption(app, o.seconds, "Seconds to run, then exit (0: until the window closes)");
  app.add_option("--screenshot", o.screenshot, "Write the last frame to this PNG file (needs --seconds)");
  AddConfigOption(app, o.configFile);
  AddDataDirOption(app, o.dataDir);
  app.add_option("--width", o.width, "Window width in pixels (180 to 8192)")->capture_default_str();
  app.add_option("--height", o.height, "Window height in pixels (320 to 8192)")->capture_default_str();
  app.add_option("--fps", o.fps,
                 "Fixed frame rate, 1 to 1000: every frame lasts 1/F seconds and frames run as fast as they "
                 "render (0: the real clock)")
      ->capture_default_str()
      ->check(NumberCheck(CheckPlayFps, "FPS"));
  app.add_option("--max-fps", o.maxFps,
                 "At most this many frames a second (0: no cap; default 60 with the real clock, none with --fps)")
      ->check(NumberCheck(CheckMaxFps, "N"));
  // The leading "!" makes CLI11 store false when the flag is given.
  app.add_flag("!--no-vsync", o.vsync, "Do not wait for the display between frames");
}

// Returns the first problem found, so the order of the checks decides which option gets named.
std::string PlayOptionsProblem(const PlayOptions& o) {
  if (std::string p = CheckSeconds(o.seconds); !p.empty()) return "--seconds: " + p;
  if (std::string p = CheckPlayFps(o.fps); !p.empty()) return "--fps: " + p;
  // NaN and minus infinity fail the first comparison, so the isfinite test sends them to the check
  // instead of letting them pass as the default.
  if (o.maxFps >= 0 || !std::isfinite(o.maxFps))  // below 0: the default
    if (std::string p = CheckMaxFps(o.maxFps); !p.empty()) return "--max-fps: " + p;
  if (std::string p = CheckIntBetween(o.width, kMinWidth, kMaxSide); !p.empty()) return "--width: " + p;
  if (std::string p = CheckIntBetween(o.height, kMinHeight, kMaxSide); !p.empty()) return "--height: " + p;
  // CheckSeconds has already refused negative values, so this catches 0, a run with no set end.
  if (!o.screenshot.empty() && o.seconds <= 0)
    return "--screenshot needs --seconds: the picture is the last frame of the run";
  return {};
}

}  // namespace borer
