#include "app/cli/SimRunner.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <sstream>

#include "app/cli/CommandLine.h"
#include "app/cli/FrameObserver.h"
#include "app/scenes/Headless.h"
#include "app/cli/ProgressBar.h"
#include "app/scenes/Program.h"
#include "app/cli/StopSignals.h"
#include "platform/Preferences.h"
#include "platform/HttpClient.h"

namespace borer {

using platform::Json;

namespace {

double RealSeconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// 1234567 -> "1,234,567".
std::string Grouped(long long value) {
  std::string digits = std::to_string(value < 0 ? -value : value);
  std::string out;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return value < 0 ? "-" + out : out;
}

// Seconds as people read them: "1,000,000", "0.5".
std::string Seconds(double s) {
  if (std::isfinite(s) && s == std::floor(s) && std::fabs(s) < 1e15) return Grouped(static_cast<long long>(s));
  std::ostringstream out;
  out << s;
  return out.str();
}

long long IntOr(const Json& s, const char* key, long long fallback = 0) {
  auto it = s.find(key);
  return it != s.end() && it->is_number() ? it->get<long long>() : fallback;
}

// Waits until one of the web requests that are out has finished (the next
// frame takes its answer), in short slices so that a stop signal is noticed;
// gives up after `timeoutMs` (the requests' own timeouts end them before).
void WaitForWeb(platform::HttpClient& web, long timeoutMs, const StopSignals& stop) {
  const double end = RealSeconds() + timeoutMs / 1000.0;
  while (web.pending() > 0 && !stop.requested() && RealSeconds() < end)
    if (web.WaitForFinished(100)) return;
}

// The names of the modules the opt-out popup lists, checked once the SDK
// has created its modules.
bool CheckOptOutNames(platform::World& world, const std::vector<std::string>& names) {
  if (names.empty()) return true;
  const std::vector<std::string> known = ConsentModuleNames(world);
  for (const std::string& name : names) {
    if (std::find(known.begin(), known.end(), name) != known.end()) continue;
    UsageError("sim", "--opt-out: no module is called \"" + name + "\" (the modules are " + JoinNames(known) + ")");
    return false;
  }
  return true;
}

}  // namespace

void AddSimOptions(CLI::App& app, SimOptions& o) {
  AddSecondsOption(app, o.seconds, "Seconds of game time to simulate");
  app.add_option("--fps", o.fps, "Frames per second, 1 to 1000 (each frame lasts 1/F)")
      ->capture_default_str()
      ->check(NumberCheck(CheckFps, "FPS"));
  AddConfigOption(app, o.configFile);
  app.add_option("--set", o.settings, "Component.field=VALUE over the configuration (repeatable)");
  AddDataDirOption(app, o.dataDir);
  app.add_flag("--json", o.json, "End with one JSON object on the last line of standard output");
  app.add_flag("--no-save", o.noSave,
               "Write nothing anywhere: start a fresh game, keep the consent and the outbox in memory, "
               "log to the terminal only, and run even where nothing could be saved");
  app.add_option("--consent", o.consent, "Answer the consent popup: accept")->check(CLI::IsMember({"accept"}));
  app.add_option("--opt-out", o.optOut, "Modules to switch off through the opt-out popup (comma separated)")
      ->delimiter(',');
}

namespace {

// Steps the world frame by frame until the run's seconds are up, a stop
// signal comes or the observer is done; the frames it ran.
long long RunFrames(const SimOptions& options, platform::World& world, HeadlessPlayer& player,
                    const StopSignals& stop, ProgressBar& bar, double started) {
  const float dt = static_cast<float>(1.0 / options.fps);
  const long long maxFrames = std::llround(options.seconds * options.fps);
  // Game time is simulated, but a web answer takes real time: while a request
  // is out, wait for it (its own timeouts bound the wait) so that it arrives
  // between two frames, as it would for a player, instead of never.
  const long webWait = world.web().settings().totalTimeoutMs + 1000;
  long long frames = 0;
  while (frames < maxFrames && !stop.requested()) {
    if (world.web().pending() > 0) {
      WaitForWeb(world.web(), webWait, stop);
      if (stop.requested()) break;
    }
    world.Step(dt);
    ++frames;
    player.AfterFrame(world);
    if (options.observer) {
      options.observer->AfterFrame(world, frames, static_cast<double>(frames) / options.fps);
      if (options.observer->Done()) break;
    }
    if (bar.enabled() && bar.Due()) {
      const double real = RealSeconds() - started;
      const double rate = real > 0 ? static_cast<double>(frames) / real : 0;
      bar.Update(static_cast<double>(frames), static_cast<double>(maxFrames),
                 Seconds(std::floor(frames / options.fps)) + " / " + Seconds(options.seconds) + " s of game time, " +
                     Grouped(std::llround(rate)) + " frames/s");
    }
  }
  return frames;
}

// The summary, the notes on what the run could not do, and the exit code.
int FinishSim(const SimOptions& options, Program& program, long long frames, double realSeconds,
              const StopSignals& stop) {
  platform::World& world = program.world();
  Json summary = BuildSummary(program, frames);
  summary["interrupted"] = stop.requested();
  if (options.observer) options.observer->Finish(summary);
  if (options.json) {
    std::cout << summary.dump() << std::endl;
  } else {
    std::cout << HumanSummary(summary, static_cast<double>(frames) / options.fps, options.fps, realSeconds)
              << "Data folder: " << program.dataFolder().string() << std::endl;
  }

  if (summary["consent"].is_object() && summary["consent"].value("status", "") == "pending")
    std::fprintf(stderr,
                 "borer sim: the consent popup is still waiting for an answer, so the game never started; "
                 "answer it with --consent accept\n");
  if (!options.optOut.empty() && (!summary["consent"].is_object() || summary["consent"].value("law", "") == "NONE"))
    std::fprintf(stderr, "borer sim: note: no privacy law is in force here, so --opt-out changes nothing\n");
  const int failed = world.preferences().failedWrites();
  if (stop.requested()) return ExitCodeForSignal(stop.signal());
  // The store says how many writes failed when it closes, right after this.
  return failed > 0 ? kExitFailure : kExitOk;
}

}  // namespace

int RunSim(const SimOptions& options) {
  if (std::string p = CheckFps(options.fps); !p.empty()) return UsageError("sim", "--fps: " + p);
  if (std::string p = CheckSeconds(options.seconds); !p.empty()) return UsageError("sim", "--seconds: " + p);

  Program program;
  ProgramOptions po;
  po.configOverride = options.configFile;
  po.settings = options.settings;
  po.dataDir = options.dataDir;
  po.quietTerminal = true;
  po.noSave = options.noSave;
  po.requireSaving = !options.noSave;
  std::string error;
  if (!program.Init(po, &error)) {
    std::fprintf(stderr, "borer sim: %s\n", error.c_str());
    return kExitUsage;
  }
  HeadlessPlayer player({options.consent, options.optOut});
  program.Start();
  platform::World& world = program.world();
  if (!CheckOptOutNames(world, options.optOut)) return kExitUsage;

  StopSignals stop;
  ProgressBar bar;
  const double started = RealSeconds();
  const long long frames = RunFrames(options, world, player, stop, bar, started);
  bar.Clear();
  const double realSeconds = RealSeconds() - started;
  // Every change is already committed; this folds the journal back in.
  world.preferences().Save();
  return FinishSim(options, program, frames, realSeconds, stop);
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
    std::visit([&](const auto& v) { prefs[e.key] = v; }, e.value);
  }
  s["prefs"] = prefs;
  return s;
}

std::string HumanSummary(const Json& s, double seconds, double fps, double realSeconds) {
  std::ostringstream out;
  const long long frames = IntOr(s, "frames");
  out << (s.value("interrupted", false) ? "Interrupted after " : "Simulated ")
      << (seconds < 60 ? Seconds(seconds) + " s" : ProgressBar::FormatDuration(seconds)) << " of game time (" << Grouped(frames) << " frames at "
      << Seconds(fps) << " fps";
  if (realSeconds > 0) out << ", " << Grouped(std::llround(static_cast<double>(frames) / realSeconds)) << " frames/s";
  out << ")\n";
  if (!s.contains("money")) {
    out << "The game scene was not reached.\n";
    return out.str();
  }
  out << "Money " << Grouped(IntOr(s, "money")) << ", level " << IntOr(s, "level") << "\n"
      << "Upgrades: speed " << IntOr(s, "speedLevel") << ", refine " << IntOr(s, "refineLevel") << ", extraction "
      << IntOr(s, "extractionLevel") << "\n"
      << "Layers dug " << Grouped(IntOr(s, "layerCount")) << "\n";
  return out.str();
}

}  // namespace borer
