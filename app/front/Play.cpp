#include "app/front/Play.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "app/cli/CommandLine.h"
#include "app/scenes/Program.h"
#include "app/cli/StopSignals.h"
#include "app/front/FramePacer.h"
#include "app/front/FrontEnd.h"

namespace borer {

namespace {

bool Set(const char* name) {
  const char* v = std::getenv(name);
  return v && v[0] != '\0';
}

// A run that shows nothing and never ends would only burn the processor.
constexpr const char* kNoDisplay =
    "no display to open a window on (DISPLAY and WAYLAND_DISPLAY are unset).\n"
    "  Render offscreen for a set time: SDL_VIDEODRIVER=offscreen borer play --seconds 10 --screenshot shot.png\n"
    "  or run headless: borer sim --seconds 600";

// Frames until the run's time is up, the window closes or a stop signal
// comes: each of 1/fps seconds with --fps, else of the real time it took.
void PlayFrames(const PlayOptions& options, front::FrontEnd& frontEnd, front::FramePacer& pacer,
                const StopSignals& stop) {
  const bool endless = options.seconds <= 0;
  const bool fixed = options.fps > 0;
  const double fixedFrame = fixed ? 1.0 / options.fps : 0;
  // Counted, not summed: 15 frames of 1/30 s add up to just under 0.5 s.
  const long long fixedFrames = fixed ? std::max(1LL, std::llround(options.seconds * options.fps)) : 0;
  double elapsed = 0;
  long long frames = 0;
  double frame = 1.0 / 60.0;  // the first frame of the real clock
  pacer.Wait();
  double last = platform::Window::Seconds();
  while ((endless || (fixed ? frames < fixedFrames : elapsed < options.seconds)) && !stop.requested()) {
    if (fixed) frame = fixedFrame;
    if (!frontEnd.Frame(static_cast<float>(frame))) break;
    ++frames;
    elapsed += frame;
    pacer.Wait();
    if (!fixed) {
      const double now = platform::Window::Seconds();
      frame = std::clamp(now - last, 0.0, front::kLongestFrame);
      last = now;
    }
  }
  platform::Debug::Log("Played " + std::to_string(frames) + " frames in " + std::to_string(elapsed) +
                       " s of frame time");
}

}  // namespace

int RunPlay(const PlayOptions& options) {
  if (std::string p = PlayOptionsProblem(options); !p.empty()) return UsageError("play", p);
  const bool endless = options.seconds <= 0;
  const bool driverAsked = Set("SDL_VIDEODRIVER");
  if (endless && !driverAsked && !Set("DISPLAY") && !Set("WAYLAND_DISPLAY")) return UsageError("play", kNoDisplay);

  Program program;
  ProgramOptions po;
  po.configOverride = options.configFile;
  po.dataDir = options.dataDir;
  po.quietTerminal = true;
  std::string error;
  if (!program.Init(po, &error)) {
    std::fprintf(stderr, "borer play: %s\n", error.c_str());
    return kExitUsage;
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
    return kExitUsage;
  }
  // SDL may fall back to a driver that shows nothing though none was asked for.
  const std::string driver = front->window().videoDriver();
  if (endless && !driverAsked && (driver == "offscreen" || driver == "dummy")) return UsageError("play", kNoDisplay);

  if (!program.saveProblem().empty())
    front->SetBanner("Progress is not being saved this session: " + program.saveProblem());
  front->SetCapture(!options.screenshot.empty());
  front->Attach(program.world());
  program.Start();

  const bool fixed = options.fps > 0;
  front::FramePacer pacer(options.maxFps >= 0 ? options.maxFps : fixed ? 0 : front::FramePacer::kDefaultMaxFps);
  // Installed after the window: ours replace the handlers SDL sets up.
  StopSignals stop;
  PlayFrames(options, *front, pacer, stop);

  // Everything the game changes is saved when it changes; closing adds nothing.
  if (stop.requested()) return ExitCodeForSignal(stop.signal());  // a cut-short run leaves no picture
  int code = kExitOk;
  if (!options.screenshot.empty()) {
    if (!front::WritePng(front->lastFrame(), options.screenshot, &error)) {
      std::fprintf(stderr, "borer play: %s\n", error.c_str());
      code = kExitFailure;
    }
  }
  front.reset();
  return code;
}

}  // namespace borer
