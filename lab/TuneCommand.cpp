/*
 * Checks the options, then narrows a range of values step by step and reports the end of the last
 * bracket that comes nearer the target. ReadRange, TunePlan and CheckEnds settle what is run
 * before PrepareOut touches the output folder; Narrow then takes values from StepValues, runs them
 * through Search and reads the new bracket back. Search keeps one map from value to time over all
 * completed steps, from which both the bracket and the warning about turning times come. The int
 * helpers return 0 to go on, or an exit code that RunTune passes on.
 */
#include "lab/TuneCommand.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <map>
#include <optional>

#include "app/cli/CommandLine.h"
#include "app/scenes/Program.h"
#include "lab/CohortTable.h"
#include "lab/Csv.h"
#include "lab/LabSim.h"
#include "lab/LocalRuns.h"
#include "lab/Milestone.h"
#include "lab/SweepFolder.h"
#include "lab/strategies/StrategyRegistry.h"
#include "platform/Files.h"

namespace borer::lab {

namespace fs = std::filesystem;
using platform::Json;

namespace {

// Infinity compares above every finite target, so a value that never reaches the milestone still
// works as the late side of a crossing.
constexpr double kNever = std::numeric_limits<double>::infinity();
// Each step cuts a decimal bracket to about an eighth, so few searches come near this. A bracket
// with one end at 0 is as wide as its scale and never meets the relative precision; the cap ends
// that search.
constexpr int kMaxSteps = 40;

int UsageError(const std::string& text) { return borer::UsageError("tune", text); }

std::optional<double> ParseNumber(const std::string& text) { return CsvToNumber(text); }

std::string Seconds(double s) {
  if (!std::isfinite(s)) return "not reached";
  char text[64];
  std::snprintf(text, sizeof text, "%.3f s", s);
  return text;
}

// The search: every value run so far and the milestone's time there.
class Search {
 public:
  // Keeps a reference to the options, which must outlive the search, but its own copies of the
  // plan and the folder.
  Search(const TuneOptions& o, bool integer, SweepPlan base, fs::path out)
      : o_(o), integer_(integer), base_(std::move(base)), out_(std::move(out)) {}

  // This text goes into the step's plan as well as the messages, so whole-number settings must
  // come out without a decimal part.
  std::string Text(double v) const {
    return integer_ ? std::to_string(std::llround(v)) : Json(v).dump();
  }

  // Runs the values not run yet as step `step`; false when runs failed.
  bool Run(int step, const std::vector<double>& values, std::string* error) {
    SweepPlan plan = base_;
    std::vector<std::string> texts;
    for (double v : values) texts.push_back(Text(v));
    plan.swept = {{o_.key, texts}};
    const SweepFolder folder(out_ / ("step-" + std::to_string(step)));
    std::string why;
    // An error in `why` means the plan could not be read, while an empty result without one means
    // the step is new.
    const auto stored = folder.ReadPlan(&why);
    if (!why.empty()) {
      *error = why;
      return false;
    }
    // Finished runs are reused below, which is right only if they belong to exactly these values
    // and settings. The same search computes the same values again, so its stored plans match.
    if (stored && stored->ToJson() != plan.ToJson()) {
      *error = folder.root().string() + " holds another step; choose another --out";
      return false;
    }
    if (!folder.WritePlan(plan, error)) return false;
    folder.RemoveStaging();
    const std::vector<PlannedRun> runs = plan.Expand();
    // These point into `runs`, which must not change while they are in use.
    std::vector<const PlannedRun*> pending;
    for (const PlannedRun& run : runs)
      if (!folder.IsFinished(run)) pending.push_back(&run);
    folder.SetAsideUnfinished(pending);
    const LocalOutcome outcome = RunLocally(folder, pending, o_.jobs, runs.size(), runs.size() - pending.size());
    // Written before the outcome is judged, so a stopped or partly failed step has its table too.
    if (!folder.WriteRunsCsv(plan, error)) return false;
    // Tested before failures, so that an interrupted step is reported as one to resume.
    if (outcome.stopSignal) {
      stopSignal_ = outcome.stopSignal;
      *error = "stopped by signal " + std::to_string(outcome.stopSignal) + "; the same command resumes the search";
      return false;
    }
    if (outcome.failed) {
      *error = std::to_string(outcome.failed) + " runs of step " + std::to_string(step) + " failed; see " +
               (folder.root() / "logs").string();
      return false;
    }
    // Reached only by complete steps. The run count takes in reused runs as well as those just
    // played.
    ++steps_;
    runs_ += runs.size();
    // Expanded runs lie grouped by value, in the order of `values`. With 3 runs per value, the
    // value at index 2 owns runs 6, 7 and 8.
    const size_t per = plan.runsPerPoint();
    for (size_t i = 0; i < values.size(); ++i) {
      std::vector<double> reached;
      for (size_t k = i * per; k < (i + 1) * per; ++k) {
        // Read without a test because a stop or a failure has already returned, which leaves every
        // run of the step finished.
        const auto result = folder.FinishedResult(runs[k]);
        for (const Json& m : (*result)["summary"].value("milestones", Json::array()))
          if (m.value("reached", false)) reached.push_back(m.value("seconds", 0.0));
      }
      std::sort(reached.begin(), reached.end());
      // The full run count goes in beside the sorted times, so runs that missed the milestone
      // still weigh on the percentile. Without players the percentile is fixed at 50, whatever the
      // option holds.
      const auto p = CensoredPercentile(reached, per, o_.players > 0 ? o_.percentile : 50);
      // Stored before Report, which looks the value up and would throw if it were absent.
      seconds_[values[i]] = p.value_or(kNever);
      Report(values[i], reached.size(), per);
    }
    return true;
  }

  void Report(double v, size_t reached, size_t players) const {
    std::string how;
    if (o_.players > 0)
      how = " (p" + CsvNumber(o_.percentile) + " of " + std::to_string(players) + " players, " +
            std::to_string(reached) + " reached)";
    std::printf("  %s=%s: %s %s%s\n", o_.key.c_str(), Text(v).c_str(), o_.until.c_str(),
                std::isfinite(seconds_.at(v)) ? ("at " + Seconds(seconds_.at(v))).c_str() : "not reached",
                how.c_str());
    // Shows each line at once even when the output goes to a file or a pipe, where it would
    // otherwise wait in the buffer.
    std::fflush(stdout);
  }

  // Looks at the values of all steps together, not just the latest.
  std::optional<std::pair<double, double>> Bracket() const { return FirstCrossing(seconds_, o_.target); }
  int Crossings() const { return CountCrossings(seconds_, o_.target); }
  // Three values where the time turns back, in words; empty when it never does.
  std::string Turn() const {
    const auto turn = FirstTurn(seconds_);
    if (!turn) return "";
    std::string text;
    for (double v : *turn) text += (text.empty() ? "" : ", ") + Text(v) + " gives " + Seconds(seconds_.at(v));
    return text;
  }

  double SecondsAt(double v) const { return seconds_.at(v); }
  const std::map<double, double>& seconds() const { return seconds_; }
  int steps() const { return steps_; }
  size_t runs() const { return runs_; }
  int stopSignal() const { return stopSignal_; }

 private:
  const TuneOptions& o_;
  bool integer_;
  SweepPlan base_;
  fs::path out_;
  // Ordered by value, which the neighbour tests depend on. The keys are the exact doubles that
  // StepValues gave.
  std::map<double, double> seconds_;
  int steps_ = 0;
  size_t runs_ = 0;
  // Stays 0 unless a signal stopped a step; Narrow turns it into the exit code.
  int stopSignal_ = 0;
};

// The values of one step between `low` and `high`: with the ends at the
// first step; whole numbers for a whole-number setting, each once.
std::vector<double> StepValues(double low, double high, bool ends, bool integer) {
  std::vector<double> out;
  // The first step takes i from 0 to 8, nine values with both ends; later steps take 1 to 7, as
  // the ends are already measured.
  for (int i = ends ? 0 : 1; i <= (ends ? kTuneDivisions : kTuneDivisions - 1); ++i) {
    double v = low + (high - low) * i / kTuneDivisions;
    // From 10 to 400 the raw spacing is 48.75, so whole numbers give 10, 59, 108, 156, 205, 254,
    // 303, 351 and 400.
    if (integer) v = std::round(v);
    // Rounding can land on an end that has been run before. Between 10 and 14 the last value,
    // 13.5, becomes 14 and is dropped, which leaves 11, 12 and 13.
    if (!ends && (v <= low || v >= high)) continue;
    // The values never fall as i grows, so comparing with the last one is enough to remove
    // duplicates.
    if (out.empty() || out.back() != v) out.push_back(v);
  }
  return out;
}

}  // namespace

// With a target of 600 and times of 900, 600 and 500 at the values 10, 20 and 30, the answer is 10
// and 20, because a time equal to the target counts as not above it. An empty map or a single
// value gives nullopt.
std::optional<std::pair<double, double>> FirstCrossing(const std::map<double, double>& seconds, double target) {
  for (auto it = seconds.begin(); it != seconds.end() && std::next(it) != seconds.end(); ++it)
    if ((it->second > target) != (std::next(it)->second > target))
      return std::make_pair(it->first, std::next(it)->first);
  return std::nullopt;
}

// Must use the same test as FirstCrossing, so that a count of 0 and a missing bracket agree. Times
// of 900, 500 and 700 around a target of 600 count as 2.
int CountCrossings(const std::map<double, double>& seconds, double target) {
  int n = 0;
  for (auto it = seconds.begin(); it != seconds.end() && std::next(it) != seconds.end(); ++it)
    if ((it->second > target) != (std::next(it)->second > target)) ++n;
  return n;
}

// Times of 500, 400, 400 and 450 at the values 1, 2, 3 and 4 give 1, 3 and 4: the fall begins at
// 1, the flat stretch is passed over, and 4 is the first to rise again.
std::optional<std::array<double, 3>> FirstTurn(const std::map<double, double>& seconds) {
  std::vector<std::pair<double, double>> points(seconds.begin(), seconds.end());
  int direction = 0;
  size_t lastChange = 0;  // where the latest rise or fall began
  for (size_t i = 1; i < points.size(); ++i) {
    const double before = points[i - 1].second, now = points[i].second;
    if (before == now) continue;  // a flat stretch (or never reached on both) turns nothing
    const int way = now > before ? 1 : -1;
    if (direction != 0 && way != direction)
      return std::array<double, 3>{points[lastChange].first, points[i - 1].first, points[i].first};
    // Runs at the first real change, when no direction is set yet; a flat start is left out, so
    // the reported fall or rise begins at its last flat point.
    if (way != direction) lastChange = i - 1;
    direction = way;
  }
  return std::nullopt;
}

// The parser writes into `o` through references when it parses, so `o` must still be alive then.
void AddTuneOptions(CLI::App& tune, TuneOptions& o) {
  tune.add_option("key", o.key, "The numeric setting to tune, Component.field")->required();
  tune.add_option("--until", o.until, std::string("The milestone, NAME=N (") + Milestone::Names() + ")")->required();
  tune.add_option("--target", o.target, "Game time in seconds the milestone should be reached at")->required();
  tune.add_option("--range", o.range, "LO..HI: the values to search (default: a quarter to four times the current)");
  tune.add_option("--out", o.out, "Folder of the search: one sweep folder per step (default: tune-KEY)");
  // The option itself is kept because the default of 50 cannot be told from a typed 50 by the
  // value alone.
  o.percentileOption =
      tune.add_option("--percentile", o.percentile, "With --players: the cohort's percentile to put at the target")
          ->capture_default_str();
  tune.add_option("--players", o.players, "Players per value (seeds 1..N)");
  tune.add_option("--strategy", o.strategy, "How upgrades are bought: " + JoinNames(StrategyNames()))
      ->capture_default_str()
      ->check(CLI::IsMember(StrategyNames()));
  tune.add_option("--set", o.settings, "Component.field=VALUE over the configuration of every run (repeatable)");
  AddConfigOption(tune, o.configFile, " for every run");
  tune.add_option("--fps", o.fps, "Frames per second of every run")->capture_default_str();
  tune.add_option("--seconds", o.seconds, "Upper bound of each run (default: three times the target)");
  tune.add_option("--precision", o.precision,
                  "For a decimal setting: stop once the bracket is this share of the value")
      ->capture_default_str();
  tune.add_option("--jobs", o.jobs, "Runs at a time (default, or 0: every core)");
  tune.add_flag("--json", o.json, "End with one JSON object on the last line, holding \"value\"");
  AddPlayerOptions(tune, o.player);
  tune.add_option("--seed", o.player.seed, "The player's seed without --players")->capture_default_str();
}

namespace {

// The values the search may take.
struct TuneRange {
  double low = 0, high = 0;
  bool integer = false;  // the setting is a whole number
};

// The search's own options; 0 or the usage error's exit code.
int CheckSearchOptions(const TuneOptions& o) {
  // Written as a negated comparison so that NaN fails too; infinity passes the comparison and
  // needs its own test.
  if (!(o.target > 0) || !std::isfinite(o.target)) return UsageError("--target must be a number of seconds above 0");
  if (o.players < 0) return UsageError("--players must be a whole number above 0");
  if (o.percentileOption && o.percentileOption->count() > 0 && o.players == 0)
    return UsageError("--percentile needs --players: one run has no percentiles");
  if (!(o.percentile >= 0 && o.percentile <= 100)) return UsageError("--percentile must be from 0 to 100");
  if (!(o.precision > 0 && o.precision < 1)) return UsageError("--precision must be a share above 0 and below 1");
  if (o.jobs < 0) return UsageError("--jobs must be a whole number above 0");
  return 0;
}

// The tuned setting and the options, then the range searched: --range, or a
// quarter to four times the setting's value; 0 or the usage error's exit code.
int ReadRange(const TuneOptions& o, TuneRange& range) {
  // Splits at the first dot, and both sides must be non-empty.
  const size_t dot = o.key.find('.');
  if (dot == std::string::npos || dot == 0 || dot + 1 == o.key.size())
    return UsageError("\"" + o.key + "\" must be Component.field");
  std::string error;
  // Loaded with the --set values applied, so the default range is built around the value the runs
  // would use.
  const auto config = LoadRunConfig(o.configFile, o.settings, &error);
  if (!config) return UsageError(error);
  const Json* current = config->Value(o.key.substr(0, dot), o.key.substr(dot + 1));
  if (!current) return UsageError("no setting is called " + o.key);
  if (!current->is_number()) return UsageError(o.key + " is not a number: it cannot be tuned");
  // The type of the configured value decides whether the search moves in whole numbers; the form
  // of --range has no say.
  range.integer = current->is_number_integer();
  if (const int code = CheckSearchOptions(o)) return code;

  if (o.range.empty()) {
    const double now = current->get<double>();
    // A quarter of 0 and four times 0 are both 0, which leaves no range to search.
    if (now == 0) return UsageError(o.key + " is 0: give the values to search with --range LO..HI");
    // For a negative value the quarter is the larger one: -8 gives -32 to -2.
    range.low = std::min(now / 4, now * 4);
    range.high = std::max(now / 4, now * 4);
  } else {
    // Decimal ends work, since a single dot does not match: "0.5..2" splits into 0.5 and 2.
    const size_t sep = o.range.find("..");
    const auto a = sep == std::string::npos ? std::nullopt : ParseNumber(o.range.substr(0, sep));
    const auto b = sep == std::string::npos ? std::nullopt : ParseNumber(o.range.substr(sep + 2));
    if (!a || !b || !(*a < *b)) return UsageError("--range \"" + o.range + "\" must be LO..HI with LO below HI");
    range.low = *a;
    range.high = *b;
  }
  if (range.integer) {
    // Rounds inward to stay within the range asked for. A current value of 10 gives 2.5 to 40,
    // which becomes 3 to 40.
    range.low = std::ceil(range.low);
    range.high = std::floor(range.high);
    if (range.high - range.low < 1)
      return UsageError("--range holds no two whole numbers for " + o.key + ", a whole number");
  }
  return 0;
}

// What every run of the search shares.
SweepPlan TunePlan(const TuneOptions& o) {
  SweepPlan base;
  base.strategies = {o.strategy};
  base.players = o.players;
  // Made absolute so that the recorded path names the same file whatever folder a later command
  // starts in.
  base.base.configFile = o.configFile.empty() ? "" : fs::absolute(o.configFile).string();
  base.base.settings = o.settings;
  base.base.strategy = o.strategy;
  base.base.until = {o.until};
  base.base.fps = o.fps;
  base.base.every = o.every;
  // The extra 600 s matter for targets below 300: a target of 100 gets a bound of 700 rather than
  // 300, while 1000 gets 3000. A milestone not reached by the bound counts as never reached.
  base.base.seconds = o.seconds > 0 ? o.seconds : std::max(3 * o.target, o.target + 600);
  base.base.player = o.player;
  return base;
}

// Both ends through every check a run makes, so a bad setting or a
// milestone out of reach is said before anything runs; 0 or the exit code.
int CheckEnds(const TuneOptions& o, const SweepPlan& base, const TuneRange& range) {
  std::string error;
  for (double v : {range.low, range.high}) {
    RunSetup setup = base.base;
    // Spelled as Search::Text spells it, so the check sees the same text as the runs.
    setup.settings.push_back(o.key + "=" + (range.integer ? std::to_string(std::llround(v)) : Json(v).dump()));
    ProgramOptions check;
    check.configOverride = setup.configFile;
    check.settings = setup.settings;
    if (!Program::CheckConfiguration(check, &error)) return UsageError(error);
    if (!setup.Check(&error)) return UsageError(error);
  }
  return 0;
}

// The folder records the search (tune.json), or already holds this same
// one to go on with; 0 or the exit code.
int PrepareOut(const TuneOptions& o, const fs::path& out, const SweepPlan& base, const TuneRange& range) {
  // Whatever is listed here must match for the folder to be used again, the program's version
  // included. Precision, --jobs and --json are left out, so a repeat may change them and still
  // reuse the finished steps.
  Json record = {{"key", o.key},
                 {"range", {range.low, range.high}},
                 {"target", o.target},
                 {"percentile", o.percentile},
                 {"plan", base.ToJson()},
                 {"version", VersionText()}};
  const fs::path recordFile = out / "tune.json";
  if (auto text = platform::ReadFile(recordFile.string(), nullptr)) {
    auto stored = platform::ParseJson(*text);
    // A record that cannot be parsed is refused like one of another search.
    if (!stored || (*stored)["search"] != record)
      return UsageError("--out " + out.string() + " holds a search of other options; choose another folder");
  } else {
    std::error_code ec;
    // A missing or empty folder is fine; one with other contents is refused, so that the steps do
    // not mix with unrelated files.
    if (fs::exists(out, ec) && !fs::is_empty(out, ec))
      return UsageError("--out " + out.string() + " exists and holds no search; choose another folder");
  }
  std::error_code ec;
  fs::create_directories(out, ec);
  std::string error;
  if (!platform::WriteFileAtomic(recordFile.string(), Json{{"search", record}}.dump(2) + "\n", &error)) {
    std::fprintf(stderr, "borer tune: %s\n", error.c_str());
    return 1;
  }
  return 0;
}

// Step after step, the bracket around the target narrows to the precision
// asked (or the steps run out); 0 or the exit code. `warned`: the time was
// seen not to be monotonic in the setting.
int Narrow(const TuneOptions& o, Search& search, const TuneRange& range,
           std::optional<std::pair<double, double>>& bracket, bool& warned) {
  std::string error;
  for (int step = 1; step <= kMaxSteps; ++step) {
    // The bracket is empty at the first step alone, because a step that finds none returns below.
    const double a = bracket ? bracket->first : range.low, b = bracket ? bracket->second : range.high;
    // Holds at least one value for whole numbers too: a bracket still open here is 2 or more wide,
    // so a number lies inside it.
    const auto values = StepValues(a, b, !bracket, range.integer);
    std::printf("step %d: %zu values of %s from %s to %s\n", step, values.size(), o.key.c_str(),
                search.Text(values.front()).c_str(), search.Text(values.back()).c_str());
    if (!search.Run(step, values, &error)) {
      std::fprintf(stderr, "borer tune: %s\n", error.c_str());
      // 128 plus the signal number is the shell's convention; an interrupt, signal 2, exits with
      // 130.
      return search.stopSignal() ? 128 + search.stopSignal() : 1;
    }
    if (!warned) {
      if (const std::string turn = search.Turn(); !turn.empty()) {
        std::fprintf(stderr,
                     "borer tune: warning: the time to %s is not monotonic in %s over the range (%s); the %s "
                     "value where it crosses %s s is taken\n",
                     o.until.c_str(), o.key.c_str(), turn.c_str(), search.Crossings() > 1 ? "lowest" : "one",
                     CsvNumber(o.target).c_str());
        warned = true;
      }
    }
    // The lowest crossing is taken. New values fall inside the old bracket, whose ends lie on
    // opposite sides of the target, so after the first step some pair within it still crosses.
    bracket = search.Bracket();
    if (!bracket) {
      const auto& s = search.seconds();
      std::fprintf(stderr,
                   "borer tune: the target %s s lies outside what the range gives (%s at %s, %s at %s); widen "
                   "--range\n",
                   CsvNumber(o.target).c_str(), Seconds(s.begin()->second).c_str(),
                   search.Text(s.begin()->first).c_str(), Seconds(s.rbegin()->second).c_str(),
                   search.Text(s.rbegin()->first).c_str());
      // Keeps the promise of a JSON object on the last line when there is no answer.
      if (o.json) {
        const Json none = {{"key", o.key}, {"value", nullptr}, {"error", "target outside the range"}};
        std::printf("%s\n", none.dump().c_str());
      }
      return 1;
    }
    std::printf("  the target lies between %s and %s\n", search.Text(bracket->first).c_str(),
                search.Text(bracket->second).c_str());
    const double width = bracket->second - bracket->first;
    const double scale = std::max(std::fabs(bracket->first), std::fabs(bracket->second));
    // Whole numbers stop when none is left between the ends. For decimals the larger magnitude is
    // the measure: at 0.001, the bracket 99.95 to 100 is 0.05 wide against 0.1 allowed, and the
    // search ends.
    const bool narrow = range.integer ? width <= 1 : width <= o.precision * scale;
    if (narrow) break;
  }
  return 0;
}

// Of the bracket's two ends, the one whose time is nearer the target: said,
// and written to answer.json.
int Answer(const TuneOptions& o, const Search& search, bool integer, std::pair<double, double> bracket, bool warned,
           const fs::path& out) {
  const auto [a, b] = bracket;
  const double fa = search.SecondsAt(a), fb = search.SecondsAt(b);
  // A tie goes to the lower value. An end that never reached the milestone is infinitely far off,
  // so the other one wins; that one is at or below the target and therefore finite.
  const double value = std::fabs(fa - o.target) <= std::fabs(fb - o.target) ? a : b;
  const double precision = b - a;
  const double seconds = search.SecondsAt(value);
  std::printf("%s = %s (the target %s s lies between %s, %s, and %s, %s; precision %s)\n", o.key.c_str(),
              search.Text(value).c_str(), CsvNumber(o.target).c_str(), search.Text(a).c_str(), Seconds(fa).c_str(),
              search.Text(b).c_str(), Seconds(fb).c_str(), search.Text(precision).c_str());
  Json answer = {{"key", o.key},
                 {"value", integer ? Json(std::llround(value)) : Json(value)},
                 {"low", integer ? Json(std::llround(a)) : Json(a)},
                 {"high", integer ? Json(std::llround(b)) : Json(b)},
                 {"precision", precision},
                 {"milestone", o.until},
                 {"target", o.target},
                 {"seconds", std::isfinite(seconds) ? Json(seconds) : Json(nullptr)},
                 {"monotonic", !warned},
                 {"steps", search.steps()},
                 {"runs", search.runs()},
                 {"out", fs::absolute(out).string()}};
  // Without players the percentile has no effect on the result, so it is not reported.
  if (o.players > 0) {
    answer["players"] = o.players;
    answer["percentile"] = o.percentile;
  }
  std::string error;
  platform::WriteFileAtomic((out / "answer.json").string(), answer.dump(2) + "\n", &error);
  if (o.json) std::printf("%s\n", answer.dump().c_str());
  return 0;
}

}  // namespace

int RunTune(const TuneOptions& o) {
  TuneRange range;
  if (const int code = ReadRange(o, range)) return code;
  const SweepPlan base = TunePlan(o);
  // Comes before PrepareOut, so a setting refused here leaves no folder behind.
  if (const int code = CheckEnds(o, base, range)) return code;
  const fs::path out = o.out.empty() ? fs::path("tune-" + o.key) : fs::path(o.out);
  if (const int code = PrepareOut(o, out, base, range)) return code;

  Search search(o, range.integer, base, out);
  std::optional<std::pair<double, double>> bracket;
  bool warned = false;
  if (const int code = Narrow(o, search, range, bracket, warned)) return code;
  // The bracket holds a pair here, because Narrow returns 0 only after a step has found one.
  return Answer(o, search, range.integer, *bracket, warned, out);
}

}  // namespace borer::lab
