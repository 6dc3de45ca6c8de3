/*
 * Turns the sweep command's options into a plan, checks it and hands the runs not yet finished to
 * this machine or to a cluster. RunSweep works in stages: the options fill a SweepPlan, the plan
 * is checked, the sweep folder accepts it, and then the pending runs start. The folder is prepared
 * after the plan has passed, so a typing error does not change it. A stage returns 0 to go on or
 * an exit code that RunSweep passes on at once. Finished runs are recognised in the folder, which
 * lets --resume pick up an earlier start.
 */
#include "lab/SweepCommand.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <set>
#include <sstream>

#include "app/cli/CommandLine.h"
#include "app/scenes/Program.h"
#include "lab/LabSim.h"
#include "lab/LocalRuns.h"
#include "lab/Player.h"
#include "lab/PlotCommand.h"
#include "lab/ProcessPool.h"
#include "lab/SweepFolder.h"
#include "lab/SweepPlan.h"
#include "lab/TerminalProgress.h"
#include "lab/strategies/StrategyRegistry.h"

namespace borer::lab {

namespace fs = std::filesystem;

namespace {

int UsageError(const std::string& text) { return borer::UsageError("sweep", text); }

// getline gives no item after a final comma, so that one is added by hand: "a,b," gives a, b and
// an empty name. Empty names are kept so that a stray comma reaches the later checks instead of
// vanishing. An empty text gives an empty list, which ReadBase refuses.
std::vector<std::string> SplitCommas(const std::string& text) {
  std::vector<std::string> out;
  std::stringstream ss(text);
  std::string item;
  while (std::getline(ss, item, ',')) out.push_back(item);
  if (!text.empty() && text.back() == ',') out.push_back("");
  return out;
}

/// Every value of every swept setting through the checks a run makes, so a
/// typing error stops the sweep before a single run starts.
bool CheckSettings(const SweepPlan& plan, std::string* error) {
  std::set<std::string> keys;
  for (const SweptSetting& s : plan.swept) {
    // insert reports a key already seen. Two entries for one setting would make grid points that
    // hold two values for it.
    if (!keys.insert(s.key).second) {
      *error = "--set " + s.key + " is given twice; list its values in one --set";
      return false;
    }
    if (IsPlayerKey(s.key)) {
      // Each value on its own; how they go together is checked run by run.
      for (const std::string& value : s.values) {
        PlayerSettings player = plan.base.player;
        if (!SetPlayerValue(player, s.key, value, error)) return false;
      }
      continue;
    }
    // Values are tried one at a time over the configuration file, so the cost is the sum of the
    // lists and not their product: 3 values of one setting and 4 of another take 7 checks, not 12.
    for (const std::string& value : s.values) {
      ProgramOptions options;
      options.configOverride = plan.base.configFile;
      options.settings = {s.key + "=" + value};
      if (!Program::CheckConfiguration(options, error)) return false;
    }
  }
  // The loop above loads the configuration only for settings that are not the player's. Without
  // such a setting, an empty grid included (all_of is true on an empty range), the file would go
  // unchecked, so it is checked here by itself.
  if (std::all_of(plan.swept.begin(), plan.swept.end(), [](const SweptSetting& s) { return IsPlayerKey(s.key); })) {
    ProgramOptions options;
    options.configOverride = plan.base.configFile;
    if (!Program::CheckConfiguration(options, error)) return false;
  }
  return true;
}

}  // namespace

// CLI11 keeps references to the fields of `o` and fills them when the command line is parsed, so
// `o` must outlive the parsing, and `o.player` must already hold its keys and keep its entries
// until then.
void AddSweepOptions(CLI::App& sweep, SweepOptions& o) {
  sweep.add_option("--set", o.settings, "Component.field=V1,V2,... values to sweep (repeatable: the grid)");
  sweep.add_option("--strategy", o.strategies, "Strategies to run on every grid point (comma separated)")
      ->capture_default_str();
  CLI::Option* seconds = sweep.add_option(
      "--seconds", o.seconds, "Seconds of game time per run (with --until the upper bound, 36000 unless given)");
  seconds->capture_default_str();
  // Kept so that ReadBase can tell a --seconds the user gave from the default, which the value
  // alone cannot show.
  o.secondsOption = seconds;
  sweep.add_option("--fps", o.fps, "Frames per second of every run")->capture_default_str();
  sweep.add_option("--until", o.until, "Stop each run once NAME=N is reached (repeatable)");
  sweep.add_option("--every", o.every, "Seconds of game time between two timeline rows")->capture_default_str();
  AddConfigOption(sweep, o.configFile, " for every run");
  sweep.add_option("--out", o.out, "Folder of the sweep: runs.csv, runs/<id>/, logs/");
  sweep.add_option("--jobs", o.jobs, "Runs at a time (default, or 0: every core)");
  sweep.add_flag("--resume", o.resume,
                 "Finish the sweep in --out, skipping the runs that finished and rerunning damaged ones");
  sweep.add_flag("--mix-versions", o.mixVersions,
                 "With --resume: finish a sweep that another version of borer started, mixing their results");
  for (auto& [key, values] : o.player)
    sweep.add_option("--" + key, values,
                     key == "reaction"          ? "Player's median reaction in seconds: V1,V2,... (a grid value each)"
                     : key == "reaction-spread" ? "Width of the reaction's log-normal spread: V1,V2,..."
                     : key == "mistakes"        ? "Share of presses on another lit upgrade: V1,V2,..."
                     : key == "session"         ? "Median minutes of one sitting: V1,V2,..."
                                                : "Median minutes away between sittings: V1,V2,...");
  sweep.add_option("--players", o.players,
                   "Players per grid point (seeds 1..N): a cohort, with percentiles.csv of their spread");
  sweep.add_option("--seed", o.seed, "The player's seed when there is no cohort")->capture_default_str();
  sweep.add_flag("--plot", o.plot, "Draw the sweep's charts when it ends (DIR/chart.png)");
  sweep.add_option("--collect", o.collect,
                   "Assemble DIR/runs.csv of a sweep run on a cluster and list the runs not finished");
  AddSlurmOptions(sweep, o.slurm);
}

namespace {

// The grid of the --set and player options; 0 or the usage error's exit code.
int ReadGrid(const SweepOptions& o, SweepPlan& plan) {
  for (const std::string& text : o.settings) {
    std::string error;
    auto swept = SweepPlan::ParseSwept(text, &error);
    if (!swept) return UsageError("--set " + error);
    if (IsPlayerKey(swept->key))
      return UsageError("--set " + swept->key + ": the player's settings have options of their own (--" +
                        swept->key + ")");
    plan.swept.push_back(*swept);
  }
  // Player options are put into the form of --set and share its parser: --reaction 0.2,0.4 becomes
  // reaction=0.2,0.4. They follow the --set keys in plan.swept, whatever their order on the
  // command line.
  for (const auto& [key, values] : o.player) {
    if (values.empty()) continue;
    std::string error;
    auto swept = SweepPlan::ParseSwept(key + "=" + values, &error);
    if (!swept) return UsageError("--" + key + " " + error);
    plan.swept.push_back(*swept);
  }
  return 0;
}

// What every run shares; 0 or the usage error's exit code.
int ReadBase(const SweepOptions& o, SweepPlan& plan) {
  if (o.players < 0) return UsageError("--players must be a whole number above 0");
  plan.players = o.players;
  plan.base.player.seed = o.seed;
  plan.strategies = SplitCommas(o.strategies);
  const bool secondsGiven = o.secondsOption && o.secondsOption->count() > 0;
  // With --until the length is an upper bound, and the ordinary default could end a run before its
  // milestone, so kUntilSeconds takes its place. A --seconds the user gave wins, even when it
  // equals the default.
  plan.base.seconds = !o.until.empty() && !secondsGiven ? kUntilSeconds : o.seconds;
  plan.base.fps = o.fps;
  plan.base.until = o.until;
  plan.base.every = o.every;
  if (!o.configFile.empty()) {
    std::error_code ec;
    // Made absolute because a cluster node or a later resume may work from another directory,
    // where a relative name could mean another file.
    plan.base.configFile = fs::absolute(o.configFile, ec).string();
  }
  if (o.jobs < 0) return UsageError("--jobs must be a whole number above 0");
  if (plan.strategies.empty()) return UsageError("--strategy needs at least one strategy");
  return 0;
}

// Every setting, and every strategy with each grid point's settings: a
// milestone out of reach at one of them is said before anything runs.
int CheckPlan(const SweepPlan& plan) {
  std::string error;
  if (!CheckSettings(plan, &error)) return UsageError(error);
  std::set<std::string> checked;
  for (const PlannedRun& run : plan.Expand()) {
    RunSetup setup = run.setup;
    // Players of a cohort differ by their seed, so with the seed levelled their setups serialise
    // alike and are checked once: one strategy on 6 grid points with 50 players makes 300 runs but
    // 6 checks. This is a copy, so the plan keeps its seeds.
    setup.player.seed = 1;
    if (!checked.insert(setup.ToJson().dump()).second) continue;
    if (!setup.Check(&error)) return UsageError(error);
  }
  return 0;
}

// The versions a resumed sweep's folder records, with this one added;
// 0 or the usage error's exit code when they mix without --mix-versions.
int ResumedVersions(const SweepOptions& o, const SweepFolder& folder, const SweepPlan& stored,
                    std::vector<std::string>& versions) {
  versions = folder.ReadVersions();
  std::vector<std::string> others;
  for (const std::string& v : versions)
    if (v != VersionText()) others.push_back(v);
  // A stored sweep without a version list counts as foreign too, so finishing it needs
  // --mix-versions. The loop below adds versions found in the results themselves, without
  // repeating a name.
  if (versions.empty()) others.push_back("a version that did not record itself");
  for (const std::string& v : folder.OtherResultVersions(stored, VersionText()))
    if (std::find(others.begin(), others.end(), v) == others.end()) others.push_back(v);
  if (!others.empty() && !o.mixVersions)
    return UsageError("--out " + o.out + " holds results of " + JoinNames(others) + "; this is " + VersionText() +
                      ": add --mix-versions to finish it with this one anyway, or choose another folder");
  // Once accepted, this version joins the list that PrepareFolder writes with the plan, so a later
  // resume sees the mix.
  if (std::find(versions.begin(), versions.end(), VersionText()) == versions.end())
    versions.push_back(VersionText());
  return 0;
}

// The folder takes the plan (a new one, or the same again to resume) and
// is cleared of the staging left by a stopped start; 0 or the exit code.
int PrepareFolder(const SweepOptions& o, const SweepFolder& folder, const SweepPlan& plan) {
  std::string planError;
  const auto stored = folder.ReadPlan(&planError);
  // No plan and no error means that the folder holds no sweep yet; --resume is then accepted and
  // starts a new one.
  if (!planError.empty()) return UsageError("--out " + planError);
  if (stored && !o.resume)
    return UsageError("--out " + o.out + " already holds a sweep: add --resume to finish it, or choose another folder");
  if (stored && stored->ToJson() != plan.ToJson())
    return UsageError("--out " + o.out + " holds a sweep of another grid; --resume needs the same options");
  std::vector<std::string> versions = {VersionText()};
  if (stored)
    if (const int code = ResumedVersions(o, folder, *stored, versions)) return code;
  std::string error;
  if (!folder.WritePlan(plan, versions, &error)) {
    std::fprintf(stderr, "borer sweep: %s\n", error.c_str());
    return 1;
  }
  // A cluster job still at work on the folder owns its runs' staging folders.
  if (const std::string job = ActiveSlurmJob(folder); !job.empty()) {
    std::fprintf(stderr, "borer sweep: Slurm job %s still runs this sweep; wait for it to end, or scancel it\n",
                 job.c_str());
    return 1;
  }
  folder.RemoveStaging();
  return 0;
}

// The runs of `runs` not finished yet.
std::vector<const PlannedRun*> PendingRuns(const SweepFolder& folder, const std::vector<PlannedRun>& runs) {
  // The pointers aim into `runs`, so the caller must keep that vector alive and unchanged for as
  // long as the pending list is in use.
  std::vector<const PlannedRun*> pending;
  for (const PlannedRun& run : runs)
    if (!folder.IsFinished(run)) pending.push_back(&run);
  return pending;
}

// After the runs on this machine: runs.csv, the count, the failures and the charts.
int FinishLocalSweep(const SweepOptions& o, const SweepPlan& plan, const SweepFolder& folder, size_t total,
                     size_t finishedBefore, const std::vector<const PlannedRun*>& pending,
                     const LocalOutcome& outcome) {
  const size_t done = outcome.done, failed = outcome.failed;
  const int stopSignal = outcome.stopSignal;

  std::string error;
  // Written before the stop signal is looked at, so an interrupted sweep still leaves a table of
  // what it has.
  if (!folder.WriteRunsCsv(plan, &error)) {
    std::fprintf(stderr, "borer sweep: cannot write %s: %s\n", folder.runsCsv().c_str(), error.c_str());
    return 1;
  }
  // `done` counts this start alone: 12 runs finished earlier and 5 now make 17.
  const size_t finished = finishedBefore + done;
  if (stopSignal) {
    std::fprintf(stderr, "borer sweep: stopped by signal %d with %zu of %zu runs finished; --resume finishes it\n",
                 stopSignal, finished, total);
    return 128 + stopSignal;
  }
  std::printf("%zu runs: %zu finished (%zu before this start), %zu failed; %s\n", total, finished, finishedBefore,
              failed, folder.runsCsv().c_str());
  if (failed) {
    for (const PlannedRun* run : pending)
      if (!folder.Failure(run->id).empty())
        std::fprintf(stderr, "borer sweep: run %s failed (%s); see %s\n", run->id.c_str(),
                     folder.Failure(run->id).c_str(), folder.logFile(run->id).c_str());
  }
  // Unlike CollectSweep, this draws the charts even when runs failed. A plot's error code takes
  // precedence over the 1 for failed runs.
  if (o.plot) {
    PlotOptions plotOptions;
    plotOptions.input = o.out;
    const int code = RunPlot(plotOptions);
    if (code != 0) return code;
  }
  return failed ? 1 : 0;
}

}  // namespace

int RunSweep(const SweepOptions& o) {
  if (!o.collect.empty()) {
    if (!o.out.empty()) return UsageError("--collect takes the sweep folder itself; leave out --out");
    return CollectSweep(o.collect, o.plot);
  }
  if (o.out.empty()) return UsageError("--out is required: the folder of the sweep");
  // Called without --slurm as well, since that is when stray cluster options are refused.
  if (const std::string slurmError = CheckSlurmOptions(o.slurm); !slurmError.empty()) return UsageError(slurmError);
  SweepPlan plan;
  if (const int code = ReadGrid(o, plan)) return code;
  if (const int code = ReadBase(o, plan)) return code;
  if (const int code = CheckPlan(plan)) return code;

  const SweepFolder folder(o.out);
  // Must come before the pending runs are listed and their folders set aside: it turns away a
  // folder that holds another grid or has a cluster job still at work on it.
  if (const int code = PrepareFolder(o, folder, plan)) return code;

  const std::string exe = SelfExecutable();
  const std::vector<PlannedRun> runs = plan.Expand();
  const std::vector<const PlannedRun*> pending = PendingRuns(folder, runs);
  const size_t finishedBefore = runs.size() - pending.size();
  // A run whose folder holds no readable result would stop at "already
  // exists": its folder is set aside (nothing is deleted) and it runs again.
  for (const std::string& id : folder.SetAsideUnfinished(pending))
    std::fprintf(stderr, "borer sweep: run %s had no readable result; its folder is now under %s and it runs again\n",
                 id.c_str(), (folder.root() / "damaged").c_str());

  if (o.slurm.enabled) return RunSlurmSweep(o.slurm, plan, folder, pending, exe, o.plot);

  const LocalOutcome outcome = RunLocally(folder, pending, o.jobs, runs.size(), finishedBefore);
  return FinishLocalSweep(o, plan, folder, runs.size(), finishedBefore, pending, outcome);
}

}  // namespace borer::lab
