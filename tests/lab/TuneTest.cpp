// `borer tune`: the bracket it narrows to holds the crossing (checked by
// runs of its own at both ends), a rerun reuses every run, a cohort's
// percentile is tuned like one run, a target outside the range and misuse
// are said at once; and the search's reading of its points: the crossing
// and a time that turns back.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "lab/TuneCommand.h"
#include "tests/lab/LabTestSupport.h"

namespace fs = std::filesystem;
using lab_test::RunBorer;
using lab_test::ScratchDir;
using platform::Json;

// Each row maps setting values to measured seconds. A crossing is a neighbouring pair with one end
// above the target and the other at or below it, in either direction: with target 600, the times
// 700, 600, 600, 500 cross once, between 1 and 2, because 600 already counts as reached.
TEST(TuneSearch, FindsTheFirstCrossingAndATimeThatTurnsBack) {
  // Infinity stands for a milestone that was never reached. It compares greater than any finite
  // target, so a pair of infinity and 500 still crosses 600, while two infinities in a row are
  // neither a crossing nor a turn.
  const double inf = INFINITY;
  struct Case {
    std::map<double, double> seconds;
    double target;
    std::optional<std::pair<double, double>> crossing;
    int crossings;
    // The three neighbouring settings around the first change of direction, the turning point in
    // the middle. Times 900, 500, 800 at 1, 2, 3 fall and then rise, so the turn is {1, 2, 3}. In
    // 900, 900, 950, 400 the flat pair sets no direction, and the turn comes at 3.
    std::optional<std::array<double, 3>> turn;
  };
  const Case cases[] = {
      {{{1, 900}, {2, 700}, {3, 500}}, 600, std::make_pair(2.0, 3.0), 1, std::nullopt},
      {{{1, 500}, {2, 700}, {3, 900}}, 600, std::make_pair(1.0, 2.0), 1, std::nullopt},
      {{{1, inf}, {2, inf}, {3, 500}}, 600, std::make_pair(2.0, 3.0), 1, std::nullopt},  // never reached, then reached
      {{{1, 900}, {2, 800}, {3, 700}}, 600, std::nullopt, 0, std::nullopt},
      {{{1, 700}, {2, 600}, {3, 600}, {4, 500}}, 600, std::make_pair(1.0, 2.0), 1, std::nullopt},  // flat is no turn
      {{{1, 900}, {2, 500}, {3, 800}, {4, 400}}, 600, std::make_pair(1.0, 2.0), 3, std::array<double, 3>{1, 2, 3}},
      {{{1, 900}, {2, 900}, {3, 950}, {4, 400}}, 600, std::make_pair(3.0, 4.0), 1, std::array<double, 3>{2, 3, 4}},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    // The rows carry no names, so the trace adds the row's index to a failure message.
    SCOPED_TRACE(i);
    EXPECT_EQ(borer::lab::FirstCrossing(c.seconds, c.target), c.crossing);
    EXPECT_EQ(borer::lab::CountCrossings(c.seconds, c.target), c.crossings);
    EXPECT_EQ(borer::lab::FirstTurn(c.seconds), c.turn);
  }
}

namespace {

// Shared by the searches and by TimeAt, so that a check run plays under the same conditions as the
// search it checks. A change here moves the measured times, and the targets in the tests below may
// need to move with it.
const std::vector<std::string> kFast = {"--set", "GameManager.money=3000", "--until", "refine=3", "--strategy",
                                        "cheapest"};

// The output folder is a parameter because a search leaves its steps there: passing the same
// folder twice tests reuse, and unrelated searches need folders of their own.
std::vector<std::string> Tune(const std::string& out, std::vector<std::string> extra) {
  std::vector<std::string> args = {"tune", "GameManager.layerValue", "--out", out, "--json"};
  args.insert(args.end(), kFast.begin(), kFast.end());
  args.insert(args.end(), extra.begin(), extra.end());
  return args;
}

// The time to refine=3 of a plain run at this layerValue.
double TimeAt(const ScratchDir& scratch, long long layerValue) {
  // This goes through `sim` rather than `tune`, with a fresh data folder and no save, so the time
  // does not depend on the search's stored results.
  std::vector<std::string> args = {"sim", "--no-save", "--json", "--data-dir", lab_test::FreshDataDir(scratch), "--set",
                                   "GameManager.layerValue=" + std::to_string(layerValue)};
  args.insert(args.end(), kFast.begin(), kFast.end());
  const auto r = RunBorer(args, scratch);
  // A failed run is only recorded here, since gtest's ASSERT macros cannot be used in a function
  // that returns a value.
  EXPECT_EQ(r.exitCode, 0) << r.err;
  const Json m = app_test::LastJsonLine(r.out)["milestones"][0];
  // An unreached milestone gives infinity, which still satisfies the caller's check that the low
  // end is slower than the target.
  return m.value("reached", false) ? m["seconds"].get<double>() : INFINITY;
}

}  // namespace

TEST(Tune, NarrowsToNeighbouringValuesBetweenWhichTheMilestoneCrossesTheTarget) {
  ScratchDir scratch("tune");
  const std::string out = scratch / "search";
  const auto r = RunBorer(Tune(out, {"--target", "220"}), scratch);
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  const Json answer = app_test::LastJsonLine(r.out);
  ASSERT_TRUE(answer.contains("value")) << r.out;
  const long long low = answer["low"].get<long long>(), high = answer["high"].get<long long>();
  EXPECT_EQ(high - low, 1) << "a whole-number setting narrows to neighbours";
  const long long value = answer["value"].get<long long>();
  EXPECT_TRUE(value == low || value == high);
  // Checked by runs of its own: the target lies between the two ends.
  const double atLow = TimeAt(scratch, low), atHigh = TimeAt(scratch, high);
  // A larger layerValue brings the milestone sooner, so the low end must miss the target and the
  // high end must meet it. Exactly 220 counts as met.
  EXPECT_GT(atLow, 220);
  EXPECT_LE(atHigh, 220);
  // Exact equality is intended: a separate run at the same setting has to reproduce the search's
  // time to the last bit.
  EXPECT_EQ(answer["seconds"].get<double>(), value == low ? atLow : atHigh);
  EXPECT_TRUE(answer["monotonic"].get<bool>());
  // Each step is printed and kept as a sweep folder.
  const int steps = answer["steps"].get<int>();
  // At least two steps shows that the search narrowed after its first sweep, and keeps the loop
  // below from passing without checking anything.
  ASSERT_GE(steps, 2);
  for (int s = 1; s <= steps; ++s) {
    EXPECT_NE(r.out.find("step " + std::to_string(s) + ":"), std::string::npos) << r.out;
    EXPECT_TRUE(fs::exists(out + "/step-" + std::to_string(s) + "/runs.csv")) << s;
  }
  // Taken before the rerun, so that a result file written again would show as a changed time even
  // if its content were the same.
  const auto firstResult = fs::last_write_time(out + "/step-1/runs/000/result.json");

  // The same search again runs nothing new and gives the same answer.
  const auto again = RunBorer(Tune(out, {"--target", "220"}), scratch);
  ASSERT_EQ(again.exitCode, 0) << again.err;
  // The whole JSON object is compared, so the step count and the measured seconds must match as
  // well as the value.
  EXPECT_EQ(app_test::LastJsonLine(again.out), answer);
  EXPECT_EQ(fs::last_write_time(out + "/step-1/runs/000/result.json"), firstResult);
  // Other options in the same folder are refused.
  const auto other = RunBorer(Tune(out, {"--target", "230"}), scratch);
  // Exit code 2 marks a refused command line; a valid search that finds no answer exits with 1, as
  // the out-of-range test below expects.
  EXPECT_EQ(other.exitCode, 2);
  EXPECT_NE(other.err.find("holds a search of other options"), std::string::npos) << other.err;
}

TEST(Tune, ACohortsPercentileIsTunedLikeOneRun) {
  ScratchDir scratch("tunecohort");
  const auto r = RunBorer(Tune(scratch / "search", {"--target", "230", "--range", "50..300", "--players", "4",
                                                    "--percentile", "90", "--reaction", "4"}),
                          scratch);
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  const Json answer = app_test::LastJsonLine(r.out);
  EXPECT_EQ(answer["players"].get<int>(), 4);
  EXPECT_EQ(answer["percentile"].get<double>(), 90);
  EXPECT_NE(r.out.find("p90 of 4 players"), std::string::npos) << r.out;
  // The slow cohort's 90th percentile needs more layerValue than one perfect run.
  const auto perfect = RunBorer(Tune(scratch / "perfect", {"--target", "230", "--range", "50..300"}), scratch);
  ASSERT_EQ(perfect.exitCode, 0) << perfect.err;
  EXPECT_GT(answer["value"].get<long long>(), app_test::LastJsonLine(perfect.out)["value"].get<long long>());
}

TEST(Tune, ATargetOutsideTheRangeAndMisuseAreSaidAtOnce) {
  ScratchDir scratch("tuneerrors");
  const auto outside = RunBorer(Tune(scratch / "outside", {"--target", "50"}), scratch);
  EXPECT_EQ(outside.exitCode, 1);
  EXPECT_NE(outside.err.find("widen --range"), std::string::npos) << outside.err;
  EXPECT_TRUE(app_test::LastJsonLine(outside.out)["value"].is_null()) << outside.out;

  // The text in says must appear in the error output, and it also labels a failed exit code.
  struct Case {
    std::vector<std::string> args;
    const char* says;
  };
  // Only the refine=9 row names a strategy. The other rows leave it out, yet all but one expect a
  // different message, so their own fault must be reported despite the missing option.
  const Case cases[] = {
      {{"tune", "GameManager.nothing", "--until", "refine=3", "--target", "100"}, "no setting is called"},
      {{"tune", "layerValue", "--until", "refine=3", "--target", "100"}, "must be Component.field"},
      {{"tune", "GameManager.layerValue", "--until", "refine=9", "--target", "100", "--strategy", "cheapest"},
       "refine goes up to level 7"},
      {{"tune", "GameManager.layerValue", "--until", "refine=3", "--target", "100"}, "--strategy none"},
      {{"tune", "GameManager.layerValue", "--until", "refine=3", "--target", "100", "--range", "9..3"}, "--range"},
      {{"tune", "GameManager.layerValue", "--until", "refine=3", "--target", "100", "--percentile", "90"},
       "--percentile needs --players"},
      {{"tune", "GameManager.layerValue", "--until", "refine=3", "--target", "-5"}, "--target"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--out", scratch / "misuse"});
    const auto r = RunBorer(args, scratch);
    EXPECT_EQ(r.exitCode, 2) << c.says;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
  }
  // All rows share this folder, so one check after the loop covers them all.
  EXPECT_FALSE(fs::exists(scratch / "misuse")) << "nothing was written for a usage error";
}
