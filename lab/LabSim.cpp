/*
 * Runs one simulation with an observer attached and writes out what it collected. RunLabSim checks
 * the settings, parses the milestones and opens the result folder before RunSim starts, so input
 * refused there costs no simulated time. Afterwards it prints the milestones, writes the CSV files
 * asked for, and publishes the result folder as the last step.
 */
#include "lab/LabSim.h"

#include <CLI/CLI.hpp>
#include <cmath>
#include <cstdio>
#include <optional>

#include "app/CommandLine.h"
#include "lab/LabObserver.h"
#include "lab/ResultDir.h"
#include "lab/RunSetup.h"
#include "lab/strategies/StrategyRegistry.h"
#include "platform/files.h"

namespace borer::lab {

namespace {

int UsageError(const std::string& text) { return borer::UsageError("sim", text); }

}  // namespace

void AddLabSimOptions(CLI::App& sim, LabSimOptions& o) {
  // Null when `sim` has no --seconds yet, so that option must be added before this call for
  // RunLabSim to notice it was left out.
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
}

int RunLabSim(SimOptions sim, const LabSimOptions& o) {
  // count() is 0 when --seconds was not typed; a value that was given stays the limit even with
  // milestones.
  if (!o.until.empty() && o.secondsOption && o.secondsOption->count() == 0) sim.seconds = kUntilSeconds;
  RunSetup setup;
  setup.configFile = sim.configFile;
  setup.settings = sim.settings;
  setup.strategy = o.strategy;
  setup.seconds = sim.seconds;
  setup.fps = sim.fps;
  setup.until = o.until;
  setup.every = o.every;
  std::string checkError;
  if (!setup.Check(&checkError)) return UsageError(checkError);
  std::vector<Milestone> milestones;
  // Parse gives nullopt for malformed text, so this dereference depends on the check above running
  // first.
  for (const std::string& text : o.until) milestones.push_back(*Milestone::Parse(text, nullptr));
  auto strategy = MakeStrategy(o.strategy);

  std::optional<ResultDir> result;
  if (!o.resultDir.empty()) {
    std::string error;
    result = ResultDir::Begin(o.resultDir, &error);
    if (!result) return UsageError("--result-dir " + error);
    // A run that publishes a result starts from a fresh data folder of its
    // own unless it was given one.
    if (sim.dataDir.empty()) sim.dataDir = (result->staging() / "data").string();
  }

  LabObserver observer(o.strategy, std::move(strategy), milestones, o.every, sim.fps);
  // sim holds a bare pointer; the observer stays in this stack frame because its timeline,
  // purchases and summary are read after the run.
  sim.observer = &observer;
  const int code = RunSim(sim);
  // A failed run leaves here, before a CSV is written or the result published.
  if (code != 0) return code;
  if (!sim.json) {
    for (const Milestone& m : observer.milestones().milestones()) {
      if (m.reached)
        std::printf("%s reached after %.3f s of game time (frame %lld)\n", m.text.c_str(), m.seconds, m.frame);
      else
        std::printf("%s not reached\n", m.text.c_str());
    }
  }

  const std::string& timeline = observer.timeline().text();
  const std::string& purchases = observer.purchases().text();
  std::string error;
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
    // The run's own data folder sits inside staging and would otherwise be published with the
    // result. When the caller named a folder elsewhere, there is nothing here to remove.
    std::filesystem::remove_all(result->staging() / "data", ec);
    // The || chain stops at the first failure, so Publish runs only after all three files were
    // written.
    if (!result->Write(kTimelineFile, timeline, &error) || !result->Write(kPurchasesFile, purchases, &error) ||
        !result->Write(kResultFile, record.dump(2) + "\n", &error) || !result->Publish(&error)) {
      std::fprintf(stderr, "borer sim: --result-dir %s: %s\n", o.resultDir.c_str(), error.c_str());
      return kExitFailure;
    }
  }
  return 0;
}

}  // namespace borer::lab
