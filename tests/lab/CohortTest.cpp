// Cohorts: a sweep's players per grid point, their percentiles with the
// players who never reached a milestone counted as such, and the perfect
// player's cohort equal to the strategy's own run; and a sweep folder that
// resumes past damaged results and refuses another version's.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "lab/CohortTable.h"
#include "lab/SweepFolder.h"
#include "tests/lab/LabTestSupport.h"

namespace fs = std::filesystem;
using borer::lab::CensoredPercentile;
using borer::lab::PlannedRun;
using borer::lab::SweepFolder;
using borer::lab::SweepPlan;
using lab_test::Column;
using lab_test::ReadCsvOrFail;
using lab_test::RunBorer;
using lab_test::ScratchDir;
using platform::Json;

// Pins the nearest-rank rule. The rank is p percent of all players, rounded up and at least 1, and
// it is looked up among the sorted reached values. With 3 of 4 reached, p75 gives rank 3 and the
// value 3, while p90 gives 3.6, so rank 4, which falls on the player who never reached: nullopt.
// No players at all gives nullopt too.
TEST(CensoredPercentile, NeverReachedCountsAboveEveryValue) {
  const std::vector<double> ten = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  struct Case {
    std::vector<double> reached;
    size_t players;
    double p;
    std::optional<double> expected;
  };
  const Case cases[] = {
      {ten, 10, 10, 1},  {ten, 10, 50, 5},          {ten, 10, 90, 9},         {ten, 10, 100, 10},
      {ten, 10, 0, 1},   {{5}, 1, 90, 5},            {{1, 2, 3}, 4, 75, 3},    {{1, 2, 3}, 4, 90, std::nullopt},
      {{1, 2}, 10, 10, 1}, {{1, 2}, 10, 25, std::nullopt}, {{}, 3, 10, std::nullopt}, {{}, 0, 50, std::nullopt},
  };
  for (const Case& c : cases) {
    const auto got = CensoredPercentile(c.reached, c.players, c.p);
    EXPECT_EQ(got, c.expected) << c.reached.size() << " of " << c.players << " reached, p" << c.p;
  }
}

namespace {

// A cohort's plan with made-up results: players reach refine=3 at the given
// times (negative: never), with their final money.
struct Fixture {
  SweepPlan plan;
  std::vector<PlannedRun> runs;
};

// Writes the two files the table is assembled from, as if the run had finished. A negative
// reachedAt leaves "seconds" out of the milestone altogether, so a reader has to go by the
// "reached" flag and cannot mistake the marker for a time.
void Publish(const SweepFolder& folder, const PlannedRun& run, double reachedAt, double money) {
  fs::create_directories(folder.runDir(run.id));
  Json milestone = {{"milestone", "refine=3"}, {"reached", reachedAt >= 0}};
  if (reachedAt >= 0) milestone["seconds"] = reachedAt;
  const Json summary = {{"money", money}, {"earned", money}, {"speedLevel", 1}, {"refineLevel", 3},
                        {"extractionLevel", 1}, {"milestones", Json::array({milestone})}};
  // The run's own setup goes in beside the summary, so the made-up result describes the same run
  // as the plan's entry for this folder.
  app_test::WriteText((folder.runDir(run.id) / "result.json").string(),
                      Json{{"run", run.setup.ToJson()}, {"summary", summary}}.dump());
  // Two timeline steps; a player who reached early has no second one.
  std::string timeline = "time,money,earned,speed_level,refine_level,extraction_level\n0,1000,0,1,1,1\n";
  // The step at 10 s exists only for a run still going then: reached at 20 or never gets it,
  // reached at 5 or 8 does not. The counts per timeline step in the table test rest on this.
  if (reachedAt < 0 || reachedAt > 10) timeline += "10," + std::to_string(money) + ",5,1,2,1\n";
  app_test::WriteText((folder.runDir(run.id) / "timeline.csv").string(), timeline);
}

}  // namespace

// Assembles the table straight from made-up files, without starting the program, so each expected
// percentile can be worked out by hand from the times below.
TEST(CohortTable, PercentilesPerGridPointCountThePlayersWhoNeverReached) {
  ScratchDir scratch("cohorttable");
  SweepPlan plan;
  plan.swept = {{"GameManager.layerValue", {"100", "200"}}};
  plan.strategies = {"cheapest"};
  plan.players = 4;
  plan.base.until = {"refine=3"};
  plan.base.every = 10;
  const SweepFolder folder(scratch.path());
  const auto runs = plan.Expand();
  // Two layer values times four players. The players of one grid point lie next to each other, so
  // runs[5] is the second player of layerValue 200, and players and their seeds count from 1.
  ASSERT_EQ(runs.size(), 8u);
  EXPECT_EQ(runs[5].player, 2);
  EXPECT_EQ(runs[5].setup.player.seed, 2u);
  // layerValue 100: 30, 5, never, 20; layerValue 200: all at 8 but one whose run failed.
  const double times[] = {30, 5, -1, 20, 8, 8, 8, 8};
  // Index 7 gets no folder at all, which is how a failed run looks to the table. Final money is
  // 1000 plus the index, so the money percentiles show which player they came from.
  for (size_t i = 0; i < runs.size(); ++i)
    if (i != 7) Publish(folder, runs[i], times[i], 1000.0 + static_cast<double>(i));
  const auto table = borer::lab::AssemblePercentilesCsv(plan, folder);
  const auto t = borer::lab::ParseCsv(table, nullptr);
  ASSERT_TRUE(t);
  // Finds a row by swept value, measure and time; the swept setting is the first column, and time
  // is empty for measures taken once per run. A miss is reported with the whole table, and the
  // blank row returned is as wide as the header, so the callers' column lookups stay within it.
  auto row = [&](const std::string& value, const std::string& measure, const std::string& time) {
    for (const auto& r : t->rows)
      if (r[0] == value && r[t->Column("measure")] == measure && r[t->Column("time")] == time) return r;
    ADD_FAILURE() << "no row " << value << " " << measure << " " << time << " in\n" << table;
    return std::vector<std::string>(t->header.size());
  };
  auto cells = [&](const std::vector<std::string>& r) {
    std::vector<std::string> out;
    for (const char* c : {"players", "reached", "p10", "p25", "p50", "p75", "p90"}) out.push_back(r[t->Column(c)]);
    return out;
  };
  using V = std::vector<std::string>;
  // Sorted, the times are 5, 20, 30 and one never. Of 4 players p10 and p25 are rank 1 (5), p50 is
  // rank 2 (20), p75 is rank 3 (30) and p90 is rank 4, the player who never reached.
  EXPECT_EQ(cells(row("100", "time_to_refine_3", "")), (V{"4", "3", "5", "5", "20", "30", "not reached"}));
  // The player without a result is missing from "players" as well, so it is 3 of 3 here. A failed
  // run must not be counted like a player who ran to the end and never reached.
  EXPECT_EQ(cells(row("200", "time_to_refine_3", "")), (V{"3", "3", "8", "8", "8", "8", "8"}));
  // Every finished run has a final money, so "reached" stays blank, and the player who never got
  // to the milestone counts with his 1002 like the others.
  EXPECT_EQ(cells(row("100", "final_money", "")), (V{"4", "", "1000", "1000", "1001", "1002", "1003"}));
  // At 10 s only the players whose run went on count.
  EXPECT_EQ(row("100", "money", "10")[t->Column("players")], "3");
  // At 0 s every finished run has a step, so the player who reached at 5 s and is absent from the
  // step at 10 s is counted here.
  EXPECT_EQ(row("100", "money", "0")[t->Column("players")], "4");
  EXPECT_EQ(row("200", "refine_level", "0")[t->Column("p50")], "1");
}

TEST(Cohort, ThePerfectPlayersCohortIsTheStrategysRunAndASlowOneIsLaterAndSpread) {
  ScratchDir scratch("cohortperfect");
  // Shared by the sweep and the single runs below. The frames can only be compared because both
  // start with the same money and have the same goal and time limit.
  const std::vector<std::string> common = {"--set", "GameManager.money=3000", "--until", "refine=3", "--seconds",
                                           "400"};
  std::vector<std::string> args = {"sweep", "--strategy", "cheapest,speed-first", "--reaction", "0,2",
                                   "--players", "5", "--out", scratch / "cohort"};
  args.insert(args.end(), common.begin(), common.end());
  const auto r = RunBorer(args, scratch);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const auto runs = ReadCsvOrFail(scratch / "cohort/runs.csv");
  // Two strategies times two reactions times five players.
  ASSERT_EQ(runs.rows.size(), 20u);  // one row per player
  // Column turns an empty cell into NaN, and no greater-than check holds for NaN, so a slow player
  // without a time would fail the comparison below and not slip through.
  const auto frames = Column(runs, "frames"), times = Column(runs, "time_to_refine_3");

  for (const std::string strategy : {"cheapest", "speed-first"}) {
    SCOPED_TRACE(strategy);
    std::vector<std::string> sim = {"sim",      "--strategy", strategy, "--no-save", "--json",
                                    "--data-dir", lab_test::FreshDataDir(scratch)};
    sim.insert(sim.end(), common.begin(), common.end());
    const auto s = RunBorer(sim, scratch);
    ASSERT_EQ(s.exitCode, 0) << s.err;
    const Json summary = app_test::LastJsonLine(s.out);
    // The first milestone is the only one asked for. Its frame is compared with the whole length
    // of the sweep's runs, which also demands that those runs stop in the very frame the milestone
    // is reached.
    const long long frame = summary["milestones"][0]["frame"].get<long long>();
    std::vector<double> slow;
    for (size_t i = 0; i < runs.rows.size(); ++i) {
      const auto& row = runs.rows[i];
      if (row[runs.Column("strategy")] != strategy) continue;
      if (row[runs.Column("reaction")] == "0") {
        // All five perfect players must match, not just the first: their seeds differ, and with no
        // reaction a seed must change nothing.
        EXPECT_EQ(frames[i], static_cast<double>(frame)) << "player " << row[runs.Column("player")];
      } else {
        slow.push_back(times[i]);
      }
    }
    // Has to stop the test when it fails, because the largest and smallest element are
    // dereferenced below and an empty list has neither.
    ASSERT_EQ(slow.size(), 5u);
    // Frames are 1/60 s long, so this is the strategy's own time in the seconds used by the time
    // column.
    const double perfect = static_cast<double>(frame) / 60;
    for (double t : slow) EXPECT_GT(t, perfect);
    // Five equal times would mean that the players share their draws instead of each having a seed
    // of their own.
    EXPECT_GT(*std::max_element(slow.begin(), slow.end()), *std::min_element(slow.begin(), slow.end()));
  }
  const auto percentiles = ReadCsvOrFail(scratch / "cohort/percentiles.csv");
  size_t milestoneRows = 0;
  for (const auto& row : percentiles.rows) {
    if (row[percentiles.Column("measure")] != "time_to_refine_3") continue;
    ++milestoneRows;
    // std::stod throws on a cell reading "not reached", so this also requires that nearly the
    // whole cohort gets to refine=3 within the 400 s.
    const double p10 = std::stod(row[percentiles.Column("p10")]), p90 = std::stod(row[percentiles.Column("p90")]);
    // With five players p10 is rank 1 and p90 is rank 5, the earliest and the latest player. They
    // coincide for the perfect cohort and must differ for the slow one.
    if (row[percentiles.Column("reaction")] == "0") EXPECT_EQ(p10, p90);
    else EXPECT_LT(p10, p90);
  }
  // One row per strategy and reaction. Without this count a table lacking the measure would pass,
  // since the loop would have checked nothing.
  EXPECT_EQ(milestoneRows, 4u);
}

namespace {

// Two grid points with one run each, stored as runs/000 and runs/001. Each call gives the same
// arguments apart from `extra`, so a resume asks for the very sweep that is already in the folder.
std::vector<std::string> SmallSweep(const std::string& out, std::vector<std::string> extra = {}) {
  std::vector<std::string> args = {"sweep",   "--set",     "GameManager.layerValue=100,200", "--strategy", "cheapest",
                                   "--seconds", "20",      "--every",                        "5",          "--out",
                                   out};
  args.insert(args.end(), extra.begin(), extra.end());
  return args;
}

}  // namespace

TEST(SweepResume, DamagedOrMissingResultsRunAgainAndNothingIsLost) {
  ScratchDir scratch("resumedamaged");
  const std::string out = scratch / "sweep";
  ASSERT_EQ(RunBorer(SmallSweep(out), scratch).exitCode, 0);
  // The undamaged table is the reference. Runs are deterministic, so a repaired sweep has to
  // reproduce it byte for byte.
  const std::string table = app_test::ReadText(out + "/runs.csv");
  struct Case {
    const char* what;
    std::function<void()> damage;
  };
  // The cases share one folder and run in this order. Each harms a single run, and the resumes
  // after it repair the sweep before the next case starts.
  const Case cases[] = {
      {"cut short", [&] { app_test::WriteText(out + "/runs/000/result.json", "{\"run\": {"); }},
      {"result missing", [&] { fs::remove(out + "/runs/001/result.json"); }},
      {"folder missing", [&] { fs::remove_all(out + "/runs/000"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.damage();
    // The first pass finds one of the two runs intact and redoes the other; the second pass must
    // find both, which proves that the repaired result was really stored.
    for (int again = 0; again < 2; ++again) {  // and a later resume finds nothing left to do
      const auto r = RunBorer(SmallSweep(out, {"--resume"}), scratch);
      ASSERT_EQ(r.exitCode, 0) << r.err;
      EXPECT_EQ(app_test::ReadText(out + "/runs.csv"), table);
      EXPECT_NE(r.out.find(again ? "(2 before this start)" : "(1 before this start)"), std::string::npos) << r.out;
    }
  }
  // The damaged folders were set aside, not deleted.
  EXPECT_EQ(app_test::ReadText(out + "/damaged/000-1/result.json"), "{\"run\": {");
  // A folder that has lost only its result is moved aside as well, since it may hold other files.
  // The third case removes 000 entirely, so 000-1 above must still hold the text from the first
  // case.
  EXPECT_TRUE(fs::exists(out + "/damaged/001-1"));
}

TEST(SweepResume, AnotherVersionsSweepIsRefusedUnlessToldToMix) {
  ScratchDir scratch("resumeversion");
  const std::string out = scratch / "sweep";
  ASSERT_EQ(RunBorer(SmallSweep(out), scratch).exitCode, 0);
  const auto version = RunBorer({"--version"}, scratch).out;
  auto plan = platform::ParseJson(app_test::ReadText(out + "/sweep.json"));
  ASSERT_TRUE(plan);
  // The program prints its version with a line end and sweep.json stores it without one, hence the
  // added newline here and the dropped last character further down.
  EXPECT_EQ((*plan)["version"].get<std::string>() + "\n", version);

  struct Case {
    const char* what;
    std::function<void()> change;
  };
  // The order matters: the second case first puts the genuine sweep.json back, so that its refusal
  // can only come from the one altered result.
  const Case cases[] = {
      {"sweep.json of another version",
       [&] {
         // A copy, because the genuine plan is needed again by the next case and by the check
         // without a version.
         Json p = *plan;
         p["version"] = "borer 0.0.9 (commit 0123abcd)";
         p["versions"] = {"borer 0.0.9 (commit 0123abcd)"};
         app_test::WriteText(out + "/sweep.json", p.dump());
       }},
      {"a result of another version",
       [&] {
         app_test::WriteText(out + "/sweep.json", plan->dump());
         auto result = platform::ParseJson(app_test::ReadText(out + "/runs/001/result.json"));
         (*result)["version"] = "borer 0.0.9 (commit 0123abcd)";
         app_test::WriteText(out + "/runs/001/result.json", result->dump());
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.change();
    const auto refused = RunBorer(SmallSweep(out, {"--resume"}), scratch);
    // The message must name the version found, the running one and the option that allows mixing,
    // so the user can decide without looking into the files.
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_NE(refused.err.find("borer 0.0.9 (commit 0123abcd)"), std::string::npos) << refused.err;
    EXPECT_NE(refused.err.find(version.substr(0, version.size() - 1)), std::string::npos) << refused.err;
    EXPECT_NE(refused.err.find("--mix-versions"), std::string::npos) << refused.err;
  }
  // The folder is still as the second case left it, with a foreign version in the result of run
  // 001, so the option is tried on a sweep that was refused a moment ago.
  const auto mixed = RunBorer(SmallSweep(out, {"--resume", "--mix-versions"}), scratch);
  EXPECT_EQ(mixed.exitCode, 0) << mixed.err;
  // Without a version recorded at all (a sweep of an older borer): refused too.
  Json old = *plan;
  old.erase("version");
  // Both keys have to go, as either one would still tell which version made the sweep. The refusal
  // is then recognised by its own wording, not by a version name.
  old.erase("versions");
  app_test::WriteText(out + "/sweep.json", old.dump());
  const auto unknown = RunBorer(SmallSweep(out, {"--resume"}), scratch);
  EXPECT_EQ(unknown.exitCode, 2);
  EXPECT_NE(unknown.err.find("did not record"), std::string::npos) << unknown.err;
}

TEST(Cohort, SittingsGiveEveryPlayerAndPercentileACalendarTimeBesideThePlayTime) {
  ScratchDir scratch("cohortcalendar");
  const auto r = RunBorer({"sweep", "--set", "GameManager.money=3000", "--strategy", "cheapest", "--session", "1",
                           "--away", "10", "--players", "3", "--until", "refine=3", "--seconds", "400", "--out",
                           scratch / "cohort"},
                          scratch);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const auto runs = ReadCsvOrFail(scratch / "cohort/runs.csv");
  ASSERT_EQ(runs.rows.size(), 3u);
  const auto play = Column(runs, "time_to_refine_3"), calendar = Column(runs, "calendar_to_refine_3");
  const auto played = Column(runs, "seconds"), lived = Column(runs, "calendar_seconds");
  for (size_t i = 0; i < runs.rows.size(); ++i) {
    // A minute's sitting and ten minutes away: well over a minute away by the milestone.
    EXPECT_GT(calendar[i], play[i] + 60) << i;
    // The same must hold for the whole run, not only up to the milestone: time away is added to
    // the calendar and never to the seconds played.
    EXPECT_GT(lived[i], played[i] + 60) << i;
  }
  const auto percentiles = ReadCsvOrFail(scratch / "cohort/percentiles.csv");
  std::map<std::string, double> median;
  for (const auto& row : percentiles.rows) {
    const std::string& measure = row[percentiles.Column("measure")];
    if (measure == "calendar_to_refine_3" || measure == "time_to_refine_3")
      median[measure] = std::stod(row[percentiles.Column("p50")]);
  }
  // Checked before the lookups, because operator[] on a map would quietly insert 0 for a missing
  // measure.
  ASSERT_TRUE(median.count("calendar_to_refine_3") && median.count("time_to_refine_3"));
  // With three players p50 is rank 2, the middle one. As each player's calendar time is over 60 s
  // above the play time, the same gap must show between the two sorted middles.
  EXPECT_GT(median["calendar_to_refine_3"], median["time_to_refine_3"] + 60);
}
