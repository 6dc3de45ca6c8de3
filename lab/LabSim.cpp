/*
 * Runs the simulation with a buying strategy, milestones and a simulated player, and writes what
 * was observed. The Add functions bind command-line options to structs, which must outlive
 * parsing. RunLabSim then combines them with the SimOptions into a RunSetup, checks it and hands
 * RunSim an observer that collects the timeline, purchases and summary. Output files are written
 * only after RunSim has returned 0, and a result folder is staged before the run and published as
 * the last step.
 */
#include "lab/LabSim.h"

#include <CLI/CLI.hpp>
#include <cmath>
#include <cstdio>
#include <optional>

#include "app/cli/CommandLine.h"
#include "lab/LabObserver.h"
#include "lab/ResultDir.h"
#include "lab/RunSetup.h"
#include "lab/strategies/StrategyRegistry.h"
#include "platform/Files.h"

namespace borer::lab {

namespace {

int UsageError(const std::string& text) { return borer::UsageError("sim", text); }

}  // namespace

// Parsing writes straight into p. capture_default_str records the value p holds at this moment for
// the help text, so other defaults must be put into p before the call.
void AddPlayerOptions(CLI::App& command, PlayerSettings& p) {
  command
      .add_option("--reaction", p.reaction,
                  "Median seconds from a button lighting to the player's press, and between two presses in a row")
      ->capture_default_str();
  command
      .add_option("--reaction-spread", p.reactionSpread,
                  "Width (sigma) of the reaction time's log-normal spread around its median")
      ->capture_default_str();
  command.add_option("--mistakes", p.mistakes, "Share of presses that go to another lit upgrade than the strategy's")
      ->capture_default_str();
  command.add_option("--session", p.session, "Median minutes of one sitting (0: the player never leaves)")
      ->capture_default_str();
  command.add_option("--away", p.away, "Median minutes away between two sittings (the game does not run meanwhile)")
      ->capture_default_str();
}

void AddLabSimOptions(CLI::App& sim, LabSimOptions& o) {
  // The lookup gives null when the command has no --seconds, so that option must be added before
  // this call for its use to be noticed later.
  o.secondsOption = sim.get_option_no_throw("--seconds");
  sim.add_option("--strategy", o.strategy, "How upgrades are bought: " + JoinNames(StrategyNames()))
      ->capture_default_str()
      ->check(CLI::IsMember(StrategyNames()));
  sim.add_option("--until", o.until,
                 std::string("Stop once NAME=N is reached (") + Milestone::Names() +
                     "); repeatable, all must be reached; --seconds then defaults to 36000");
  sim.add_option("--timeline", o.timelineFile, "Write a timeline row every --every seconds to this CSV file");
  sim.add_option("--every", o.every, "Seconds of game time between two timeline rows")
      ->capture_default_str()
      ->check(NumberCheck(CheckEvery, "SECONDS"));
  sim.add_option("--purchases", o.purchasesFile, "Write one row per purchase to this CSV file");
  sim.add_option("--result-dir", o.resultDir,
                 "Publish result.json, timeline.csv and purchases.csv into this new folder when the run ends");
  AddPlayerOptions(sim, o.player);
  // The seed is added here and not in AddPlayerOptions, so other commands that share the player's
  // options do not get it from there.
  sim.add_option("--seed", o.player.seed,
                 "Seed of the player's draws: the same seed gives the same run, byte for byte (printed in the "
                 "summary)")
      ->capture_default_str();
}

namespace {

// The run as a sweep would record it.
RunSetup LabRunSetup(const SimOptions& sim, const LabSimOptions& o) {
  // The seconds are copied as they stand, so RunLabSim has to put in its default for --until
  // before it calls this.
  RunSetup setup;
  setup.configFile = sim.configFile;
  setup.settings = sim.settings;
  setup.strategy = o.strategy;
  setup.seconds = sim.seconds;
  setup.fps = sim.fps;
  setup.until = o.until;
  setup.every = o.every;
  setup.player = o.player;
  return setup;
}

// For people: the player's sittings and mistakes, and each milestone.
void PrintPlayerAndMilestones(const RunSetup& setup, const LabObserver& observer) {
  // A perfect player gets no line of its own.
  if (!setup.player.perfect())
    std::printf("Player: seed %llu, %d sittings, %d wrong presses, %.3f s of calendar time\n",
                static_cast<unsigned long long>(setup.player.seed), observer.player().sessions(),
                observer.player().mistakes(), observer.player().CalendarSeconds(observer.lastSeconds()));
  for (const Milestone& m : observer.milestones().milestones()) {
    // Calendar time is shown only with sittings switched on; at a session of 0 the player never
    // leaves.
    if (m.reached && setup.player.session > 0)
      std::printf("%s reached after %.3f s of play, %.3f s of calendar time (frame %lld)\n", m.text.c_str(),
                  m.seconds, m.calendarSeconds, m.frame);
    else if (m.reached)
      std::printf("%s reached after %.3f s of game time (frame %lld)\n", m.text.c_str(), m.seconds, m.frame);
    else
      std::printf("%s not reached\n", m.text.c_str());
  }
}

// --timeline, --purchases and the published result; the exit code.
int WriteOutputs(const LabSimOptions& o, const RunSetup& setup, const LabObserver& observer,
                 std::optional<ResultDir>& result) {
  const std::string& timeline = observer.timeline().text();
  const std::string& purchases = observer.purchases().text();
  std::string error;
  // The first failed write ends the function, so a --timeline that cannot be written also leaves
  // the purchases unwritten and the result unpublished.
  if (!o.timelineFile.empty() && !platform::WriteFileAtomic(o.timelineFile, timeline, &error)) {
    std::fprintf(stderr, "borer sim: cannot write --timeline %s: %s\n", o.timelineFile.c_str(), error.c_str());
    return kExitFailure;
  }
  if (!o.purchasesFile.empty() && !platform::WriteFileAtomic(o.purchasesFile, purchases, &error)) {
    std::fprintf(stderr, "borer sim: cannot write --purchases %s: %s\n", o.purchasesFile.c_str(), error.c_str());
    return kExitFailure;
  }
  if (result) {
    platform::Json record = {{"run", setup.ToJson()}, {"summary", observer.summary()}, {"version", VersionText()}};
    std::error_code ec;
    // The run's own data folder lies inside the staging folder and would be published with the
    // result, so it goes first. The error code is not looked at, since the folder need not be
    // there when --data was elsewhere.
    std::filesystem::remove_all(result->staging() / "data", ec);
    // The chain stops at the first failure, so Publish is reached only once the three files are
    // written.
    if (!result->Write(kTimelineFile, timeline, &error) || !result->Write(kPurchasesFile, purchases, &error) ||
        !result->Write(kResultFile, record.dump(2) + "\n", &error) || !result->Publish(&error)) {
      std::fprintf(stderr, "borer sim: --result-dir %s: %s\n", o.resultDir.c_str(), error.c_str());
      return kExitFailure;
    }
  }
  return 0;
}

}  // namespace

// Takes sim by value because it changes the seconds, data folder and observer for this run alone.
int RunLabSim(SimOptions sim, const LabSimOptions& o) {
  // A count of 0 means --seconds was not typed, even though it has a default. "--until level=5"
  // alone runs for at most 36000 seconds, while adding "--seconds 100" keeps the 100.
  if (!o.until.empty() && o.secondsOption && o.secondsOption->count() == 0) sim.seconds = kUntilSeconds;
  const RunSetup setup = LabRunSetup(sim, o);
  std::string checkError;
  if (!setup.Check(&checkError)) return UsageError(checkError);
  std::vector<Milestone> milestones;
  // The parsed value is used without a test, which relies on malformed texts having been refused
  // before this point.
  for (const std::string& text : o.until) milestones.push_back(*Milestone::Parse(text, nullptr));
  auto strategy = MakeStrategy(o.strategy);

  // The folder is begun before the simulation, so a name that cannot be used is reported before
  // any time is spent on the run.
  std::optional<ResultDir> result;
  if (!o.resultDir.empty()) {
    std::string error;
    result = ResultDir::Begin(o.resultDir, &error);
    if (!result) return UsageError("--result-dir " + error);
    // A run that publishes a result starts from a fresh data folder of its
    // own unless it was given one.
    if (sim.dataDir.empty()) sim.dataDir = (result->staging() / "data").string();
  }

  // sim keeps a bare pointer to this local, so it must live until RunSim returns; the outputs
  // below read from it as well.
  LabObserver observer(o.strategy, std::move(strategy), milestones, o.every, sim.fps, setup.player);
  sim.observer = &observer;
  const int code = RunSim(sim);
  // A failed run returns its own code and publishes nothing.
  if (code != 0) return code;
  if (!sim.json) PrintPlayerAndMilestones(setup, observer);
  return WriteOutputs(o, setup, observer, result);
}

}  // namespace borer::lab
