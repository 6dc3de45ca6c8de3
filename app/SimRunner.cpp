/*
 * Runs the program without a window for a fixed number of equal time steps, then prints a JSON
 * summary. Each pass waits for web answers, steps the world, lets the headless player answer
 * popups, and then calls the optional observer, which can end the run. Bad options or a failed
 * Init return 2 and a finished run returns 0.
 */
#include "app/SimRunner.h"

#include <cmath>
#include <cstdio>
#include <iostream>

#include "app/FrameObserver.h"
#include "app/Headless.h"
#include "app/Program.h"
#include "platform/preferences.h"
#include "platform/web.h"

namespace borer {

using platform::Json;

int RunSim(const SimOptions& options) {
  // Written as !(fps > 0) so that NaN, which fails every ordering comparison, is rejected too.
  if (!(options.fps > 0) || !std::isfinite(options.fps) || options.fps > 10000) {
    std::fprintf(stderr, "borer sim: --fps must be a number above 0 (at most 10000)\n");
    return 2;
  }
  if (!(options.seconds >= 0) || !std::isfinite(options.seconds) || options.seconds > 1e6) {
    std::fprintf(stderr, "borer sim: --seconds must be a number from 0 to 1000000\n");
    return 2;
  }
  Program program;
  ProgramOptions po;
  po.configOverride = options.configFile;
  po.settings = options.settings;
  po.dataDir = options.dataDir;
  po.quietTerminal = true;
  std::string error;
  if (!program.Init(po, &error)) {
    std::fprintf(stderr, "borer sim: %s\n", error.c_str());
    return 2;
  }
  HeadlessPlayer player(options);
  program.Start();
  const float dt = static_cast<float>(1.0 / options.fps);
  // Rounded to the nearest frame: 0.01 s at 60 fps is 0.6 and runs one frame, while 0 s runs none
  // and still prints a summary. The limits above allow 10000000000 frames, too many for 32 bits.
  const long long maxFrames = std::llround(options.seconds * options.fps);
  long long frames = 0;
  platform::World& world = program.world();
  // Game time is simulated, but a web answer takes real time: while a request
  // is out, wait for it (its own timeouts bound the wait) so that it arrives
  // between two frames, as it would for a player, instead of never.
  const long webWait = world.web().settings().totalTimeoutMs + 1000;
  while (frames < maxFrames) {
    if (world.web().pending() > 0) world.web().WaitForFinished(webWait);
    world.Step(dt);
    ++frames;
    player.AfterFrame(world);
    if (options.observer) {
      options.observer->AfterFrame(world, frames, static_cast<double>(frames) / options.fps);
      // The frame was counted before this test, so the summary includes the one that ended the
      // run.
      if (options.observer->Done()) break;
    }
  }
  Json summary = BuildSummary(program, frames);
  // Comes before the printing, while the summary is still in hand.
  if (options.observer) options.observer->Finish(summary);
  if (options.json) {
    std::cout << summary.dump() << std::endl;
  } else {
    std::cout << "Simulated " << frames << " frames (" << static_cast<double>(frames) / options.fps << " s at " << options.fps
              << " fps); data folder " << program.dataFolder().string() << "\n"
              << summary.dump(2) << std::endl;
  }
  return 0;
}

Json BuildSummary(Program& program, long long frames) {
  platform::World& world = program.world();
  Json s = Json::object();
  s["frames"] = frames;
  s["scene"] = world.activeSceneIndex();
  AddGameSummary(world, s);
  AddSdkSummary(world, s);
  Json prefs = Json::object();
  for (const auto& e : world.preferences().Entries()) {
    // The visitor stores each preference with the type it holds, so numbers do not become strings
    // in the JSON.
    std::visit([&](const auto& v) { prefs[e.key] = v; }, e.value);
  }
  s["prefs"] = prefs;
  return s;
}

}  // namespace borer
