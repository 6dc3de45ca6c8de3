// `borer sim` with the lab's options, run as the program: purchases through
// the upgrade buttons, milestones, timelines and command-line settings.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <map>
#include <optional>
#include <string>

#include "tests/lab/LabTestSupport.h"

using lab_test::Column;
using lab_test::ReadCsvOrFail;
using lab_test::RunBorer;
using lab_test::ScratchDir;
using platform::Json;

namespace {

// A model of the upgrade panel before the first layer is paid (no money
// comes in during the first second): a button takes a press below its
// maximum level while its price is below the money, and one purchase is made
// per frame.
struct Purchase {
  // Counted from 1, as in the program's purchases file.
  long long frame;
  std::string upgrade;
  // The level reached by the purchase, while the price is that of the level it left.
  int level;
  long long price;
  long long moneyAfter;
};

// Plays the panel frame by frame with its own copy of the rules and returns the purchases in
// order, so the program's file can be compared row by row. It holds only while no pay comes in,
// which limits `frames` to the first second.
std::vector<Purchase> PredictFirstPurchases(const std::string& strategy, long long money, int frames) {
  const std::string names[] = {"speed", "refine", "extraction"};
  int levels[] = {1, 1, 1};
  const int maxima[] = {15, 7, 10};  // the shipped configuration
  std::vector<Purchase> out;
  for (long long frame = 1; frame <= frames; ++frame) {
    long long prices[3];
    bool open[3];
    for (int i = 0; i < 3; ++i) {
      prices[i] = i == 1 ? lab_test::RefinePrice(levels[i]) : lab_test::SpeedOrExtractionPrice(levels[i]);
      // The price must be strictly below the money: a player with exactly the price cannot buy.
      open[i] = levels[i] < maxima[i] && prices[i] < money;
    }
    // Starts with the cheapest open button. The strict comparison lets the earlier name win a tie,
    // so at level 1, where speed and extraction cost the same, speed is taken.
    int choice = -1;
    for (int i = 0; i < 3; ++i)
      if (open[i] && (choice < 0 || prices[i] < prices[choice])) choice = i;
    // A "-first" strategy overrides the cheapest choice only while its own button is open. With
    // 40000, refine-first pays 4000, 8000, 9600 and 11520, leaving 6880; the next price of 13824
    // is too high, so it falls back to the cheapest. "cheapest" matches no name here and keeps the
    // choice above.
    for (int i = 0; i < 3; ++i)
      if (strategy == names[i] + "-first" && open[i]) choice = i;
    if (strategy == "none" || choice < 0) continue;
    // Uses the price worked out before the level goes up; the record then takes the new level and
    // the money left.
    money -= prices[choice];
    ++levels[choice];
    out.push_back({frame, names[choice], levels[choice], prices[choice], money});
  }
  return out;
}

}  // namespace

TEST(LabSim, EachStrategysFirstPurchasesFollowThePriceRules) {
  ScratchDir scratch("labfirst");
  for (const std::string strategy : {"none", "cheapest", "speed-first", "refine-first", "extraction-first"}) {
    SCOPED_TRACE(strategy);
    const std::string purchases = scratch / (strategy + ".csv");
    // Each strategy has its own data folder, so no run starts from the progress saved by another.
    auto r = RunBorer({"sim", "--seconds", "1", "--strategy", strategy, "--set", "GameManager.money=40000",
                       "--purchases", purchases, "--data-dir", scratch / ("data-" + strategy), "--json"},
                      scratch);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto table = ReadCsvOrFail(purchases);
    // One second is 60 frames at the default rate.
    const auto expected = PredictFirstPurchases(strategy, 40000, 60);
    // Keeps the comparison from passing on an almost empty prediction; for "none" both lists must
    // be empty.
    if (strategy != "none") {
      ASSERT_GT(expected.size(), 8u) << "the model buys across all three upgrades";
    }
    // Equal sizes are required before the rows are indexed together.
    ASSERT_EQ(table.rows.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
      const auto& row = table.rows[i];
      const Purchase& p = expected[i];
      EXPECT_EQ(row[table.Column("frame")], std::to_string(p.frame)) << "purchase " << i;
      EXPECT_EQ(row[table.Column("upgrade")], p.upgrade) << "purchase " << i;
      EXPECT_EQ(row[table.Column("level")], std::to_string(p.level)) << "purchase " << i;
      EXPECT_EQ(row[table.Column("price")], std::to_string(p.price)) << "purchase " << i;
      EXPECT_EQ(row[table.Column("money_after")], std::to_string(p.moneyAfter)) << "purchase " << i;
    }
    const Json summary = app_test::LastJsonLine(r.out);
    EXPECT_EQ(summary["purchases"].get<size_t>(), expected.size());
    // With no purchases there is no last entry to read, and the starting money must be untouched.
    EXPECT_EQ(summary["money"].get<long long>(), expected.empty() ? 40000 : expected.back().moneyAfter);
  }
}

TEST(LabSim, MilestonesAreReachedAtTheFrameTheTimelineShowsAndEndTheRun) {
  ScratchDir scratch("labmilestone");
  // Ten frames a second and a row every frame.
  auto r = RunBorer({"sim", "--fps", "10", "--every", "0.1", "--seconds", "300", "--strategy", "cheapest", "--set",
                     "GameManager.money=30000", "--until", "refine=3", "--until", "layers=2", "--until", "level=1",
                     "--timeline", scratch / "t.csv", "--purchases", scratch / "p.csv", "--data-dir",
                     scratch / "data", "--json"},
                    scratch);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const Json s = app_test::LastJsonLine(r.out);
  ASSERT_TRUE(s["milestones"].is_array()) << r.out;
  std::map<std::string, Json> reached;
  // Keyed by name, so the checks do not depend on the order in which the summary lists the
  // milestones.
  for (const Json& m : s["milestones"]) reached[m["milestone"].get<std::string>()] = m;
  ASSERT_EQ(reached.size(), 3u);

  const auto timeline = ReadCsvOrFail(scratch / "t.csv");
  const auto frames = Column(timeline, "frame");
  struct Watch {
    const char* milestone;
    const char* column;
    double target;
  };
  long long last = 0;
  for (const Watch& w : {Watch{"refine=3", "refine_level", 3}, Watch{"layers=2", "layers", 2},
                         Watch{"level=1", "level", 1}}) {
    const Json& m = reached[w.milestone];
    ASSERT_TRUE(m["reached"].get<bool>()) << m.dump();
    const auto values = Column(timeline, w.column);
    // With a row for every frame, the first row at or above the target is the very frame in which
    // the milestone was reached. A coarser timeline would only give a later bound.
    size_t first = 0;
    while (first < values.size() && values[first] < w.target) ++first;
    ASSERT_LT(first, values.size()) << w.milestone;
    EXPECT_EQ(m["frame"].get<long long>(), static_cast<long long>(frames[first])) << w.milestone;
    EXPECT_DOUBLE_EQ(m["seconds"].get<double>(), frames[first] / 10.0) << w.milestone;
    // The latest of the three is needed below, because the run ends when all milestones are
    // reached and not at the first.
    last = std::max(last, m["frame"].get<long long>());
  }
  EXPECT_GT(reached["layers=2"]["frame"].get<long long>(), reached["refine=3"]["frame"].get<long long>())
      << "money buys refine levels at once, two layers take a while";
  EXPECT_EQ(s["frames"].get<long long>(), last) << "the run ends in the frame the last milestone is reached";
  // The timeline must include the closing frame and nothing after it.
  EXPECT_EQ(static_cast<long long>(frames.back()), last);

  // The purchase that reached refine level 3 was made in that frame.
  const auto purchases = ReadCsvOrFail(scratch / "p.csv");
  // Without this flag the loop would pass silently if no purchase of refine level 3 were in the
  // file.
  bool found = false;
  for (const auto& row : purchases.rows)
    if (row[purchases.Column("upgrade")] == "refine" && row[purchases.Column("level")] == "3") {
      found = true;
      EXPECT_EQ(std::stoll(row[purchases.Column("frame")]), reached["refine=3"]["frame"].get<long long>());
    }
  EXPECT_TRUE(found);
}

TEST(LabSim, AMilestoneNotReachedIsSaidSoAndTheRunGoesOnToItsEnd) {
  ScratchDir scratch("labunreached");
  auto r = RunBorer({"sim", "--seconds", "5", "--until", "money=100000000", "--data-dir", scratch / "data", "--json"},
                    scratch);
  // Missing a milestone is a result and not an error, so the exit code is still 0.
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const Json s = app_test::LastJsonLine(r.out);
  // 5 s at 60 frames a second, the full length asked for.
  EXPECT_EQ(s["frames"].get<long long>(), 300);
  ASSERT_EQ(s["milestones"].size(), 1u);
  EXPECT_FALSE(s["milestones"][0]["reached"].get<bool>());
  // The key is left out altogether, so a reader cannot mistake a placeholder for a time.
  EXPECT_FALSE(s["milestones"][0].contains("seconds"));
}

TEST(LabSim, TimelineRowsKeepTheBooksStepByEveryAndNeverLoseALevel) {
  ScratchDir scratch("labtimeline");
  const int every = 5;
  auto r = RunBorer({"sim", "--seconds", "240", "--every", std::to_string(every), "--strategy", "cheapest", "--set",
                     "GameManager.money=5000", "--timeline", scratch / "t.csv", "--purchases", scratch / "p.csv",
                     "--data-dir", scratch / "data", "--json"},
                    scratch);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const auto t = ReadCsvOrFail(scratch / "t.csv");
  const auto p = ReadCsvOrFail(scratch / "p.csv");
  // 240 / 5 = 48 rows. There is none for time 0, so row i stands for (i + 1) × 5 seconds.
  ASSERT_EQ(t.rows.size(), 240u / every) << "a row at every multiple of " << every << " s while the game runs";
  const auto time = Column(t, "time"), frame = Column(t, "frame"), money = Column(t, "money"),
             earned = Column(t, "earned"), spent = Column(t, "spent"), perMinute = Column(t, "pay_per_minute"),
             layers = Column(t, "layers"), layerValue = Column(t, "layer_value");
  const auto buyFrame = Column(p, "frame"), buyPrice = Column(p, "price");
  ASSERT_GT(p.rows.size(), 3u);
  for (size_t i = 0; i < t.rows.size(); ++i) {
    SCOPED_TRACE("row " + std::to_string(i) + " at " + t.rows[i][0] + " s");
    EXPECT_DOUBLE_EQ(time[i], (i + 1) * every);
    EXPECT_DOUBLE_EQ(frame[i], time[i] * 60);
    // The starting money plus pay minus purchases must give the balance in each row, so money
    // cannot appear or vanish unrecorded.
    EXPECT_DOUBLE_EQ(money[i], 5000 + earned[i] - spent[i]);
    double bought = 0;
    // A purchase made in the row's own frame already counts, hence "<=".
    for (size_t k = 0; k < buyFrame.size(); ++k)
      if (buyFrame[k] <= frame[i]) bought += buyPrice[k];
    EXPECT_DOUBLE_EQ(spent[i], bought) << "spent is what the purchases paid";
    // Pay of the last minute: what was earned since the row a minute back.
    const size_t back = 60 / every;
    EXPECT_DOUBLE_EQ(perMinute[i], i >= back ? earned[i] - earned[i - back] : earned[i]);
    // The checks below look at the row before, which the first row does not have.
    if (i == 0) continue;
    for (const char* column : {"speed_level", "refine_level", "extraction_level", "layers", "earned", "level"})
      EXPECT_GE(Column(t, column)[i], Column(t, column)[i - 1]) << column << " never goes down";
    // Each layer dug since the last row paid at most the current pay per layer.
    EXPECT_LE(earned[i] - earned[i - 1], (layers[i] - layers[i - 1]) * layerValue[i]);
  }
  // The checks above would also hold for a run that never earned anything.
  EXPECT_GT(earned.back(), 0);
}

TEST(LabSim, SettingsOnTheCommandLineChangeTheGame) {
  ScratchDir scratch("labset");
  auto r = RunBorer({"sim", "--seconds", "40", "--set", "GameManager.layerValue=150", "--set",
                     "GameManager.money=7", "--data-dir", scratch / "data", "--json"},
                    scratch);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const Json s = app_test::LastJsonLine(r.out);
  EXPECT_EQ(s["layerValue"].get<int>(), 150);
  // Makes the money check below meaningful, since with no layers dug the pay would not enter into
  // it.
  EXPECT_GT(s["layerCount"].get<int>(), 0);
  // No strategy is given and nothing is bought, so the balance is exactly the start plus 150 for
  // each layer.
  EXPECT_EQ(s["money"].get<int>(), 7 + 150 * s["layerCount"].get<int>());

  // A later setting of the same key wins, and a setting goes over --config.
  app_test::WriteText(scratch / "over.json", R"({"GameManager": {"layerValue": 300, "money": 11}})");
  // A second data folder keeps the first run's saved game out. One second is too short for any
  // pay, so the money still shows the setting itself: 9, and neither the 5 before it nor the
  // file's 11.
  r = RunBorer({"sim", "--seconds", "1", "--config", scratch / "over.json", "--set", "GameManager.money=5", "--set",
                "GameManager.money=9", "--data-dir", scratch / "data2", "--json"},
               scratch);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const Json later = app_test::LastJsonLine(r.out);
  EXPECT_EQ(later["money"].get<int>(), 9);
  EXPECT_EQ(later["layerValue"].get<int>(), 300) << "the file's other values stay";
}

TEST(LabSim, BadSettingsAndOptionsStopBeforeTheDataFolderIsTouched) {
  ScratchDir scratch("labseterr");
  struct Case {
    std::vector<std::string> args;
    // Text that must occur in the error output; a part of the message is enough.
    const char* fragment;
  };
  // Covers misspelt keys, wrong types, values out of range, malformed lists and unknown names.
  // 3000000000 is whole and still refused, so the range counts as well as the form. List entries
  // are counted from 0, which makes "x" entry 1.
  const Case cases[] = {
      {{"--set", "GameManager.layerValu=150"}, "unknown key \"GameManager.layerValu\""},
      {{"--set", "GameManager.layerValue=abc"}, "\"GameManager.layerValue\" must be an integer, not a string"},
      {{"--set", "GameManager.layerValue=1.5"}, "\"GameManager.layerValue\" must be an integer"},
      {{"--set", "GameManager.money=3000000000"}, "\"GameManager.money\" must be a whole number"},
      {{"--set", "Level.experienceNeeded=[]"}, "\"Level.experienceNeeded\" is empty"},
      {{"--set", "Level.experienceNeeded=[100,\"x\"]"}, "\"Level.experienceNeeded\" entry 1 must be a number"},
      {{"--set", "layerValue=150"}, "\"layerValue=150\" must be Component.field=VALUE"},
      {{"--set", "GameManager.layerValue"}, "must be Component.field=VALUE"},
      {{"--until", "refine"}, "--until \"refine\" must be NAME=N"},
      {{"--until", "gold=3"}, "--until \"gold=3\" must be NAME=N"},
      {{"--until", "refine=seven"}, "--until \"refine=seven\": the value must be a whole number"},
      {{"--until", "money=-5"}, "the value must be a whole number"},
      {{"--every", "0"}, "--every: must be a number of seconds above 0"},
      {{"--strategy", "cheapest-first"}, "--strategy"},
  };
  for (const Case& c : cases) {
    // The arguments before the bad one are valid, so the case's own option is what stops the run.
    std::vector<std::string> args = {"sim", "--seconds", "5", "--data-dir", scratch / "data"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    auto r = RunBorer(args, scratch);
    EXPECT_EQ(r.exitCode, 2) << c.args.back();
    EXPECT_NE(r.err.find(c.fragment), std::string::npos) << c.args.back() << " gave: " << r.err;
    // All cases share this folder name, so it must not exist after any of them: the options have
    // to be checked before the store is opened.
    EXPECT_FALSE(std::filesystem::exists(scratch / "data")) << c.args.back();
  }
}

TEST(LabSim, AResultFolderAppearsWholeWithTheRunItRecords) {
  ScratchDir scratch("labresult");
  // Neither "runs" nor "007" exists yet; the run has to create both.
  const std::string dir = scratch / "runs/007";
  auto r = RunBorer({"sim", "--seconds", "12", "--strategy", "cheapest", "--every", "5", "--until", "layers=50",
                     "--set", "GameManager.layerValue=120", "--result-dir", dir},
                    scratch);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
  // A directory iterator gives no fixed order, so the names are sorted before the comparison.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"purchases.csv", "result.json", "timeline.csv"}))
      << "the run's own data folder is not part of the result";
  // Counts the entries of "runs" by walking to the end iterator; only the finished folder may be
  // there.
  const auto entries = std::distance(std::filesystem::directory_iterator(scratch / "runs"),
                                     std::filesystem::directory_iterator());
  EXPECT_EQ(entries, 1) << "no staging folder is left beside it";

  auto record = platform::ParseJson(app_test::ReadText(dir + "/result.json"));
  ASSERT_TRUE(record);
  const Json& run = (*record)["run"];
  EXPECT_EQ(run["strategy"], "cheapest");
  EXPECT_EQ(run["settings"], Json::array({"GameManager.layerValue=120"}));
  EXPECT_EQ(run["until"], Json::array({"layers=50"}));
  EXPECT_EQ(run["seconds"].get<double>(), 12);
  // Only the remainder is compared, since purchases may raise the value during the run: 120 leaves
  // 20, and adding whole hundreds keeps it.
  EXPECT_EQ((*record)["summary"]["layerValue"].get<int>() % 100, 20) << "the setting took effect";
  // Rows at 5 and 10 s, and the last state where the run ended between two.
  const auto timeline = ReadCsvOrFail(dir + "/timeline.csv");
  EXPECT_EQ(Column(timeline, "time"), (std::vector<double>{5, 10, 12}));
  // 12 s × 60 frames.
  EXPECT_EQ(Column(timeline, "frame").back(), 720);

  // A result is never overwritten.
  r = RunBorer({"sim", "--seconds", "1", "--result-dir", dir}, scratch);
  // Refused with the same exit code as a bad option, even though the options themselves are fine.
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_NE(r.err.find("already exists"), std::string::npos) << r.err;
}

// The designer's question as they would ask it: how long until refine level
// 7 when the player always buys the cheapest upgrade, on a first start.
TEST(LabSim, CheapestStrategyAnswersTheGameTimeToRefineSevenOnAFreshDataFolder) {
  ScratchDir scratch("labrefine7");
  const char* saved = std::getenv("XDG_DATA_HOME");
  // Copied before setenv, which may invalidate the pointer getenv returned. The pointer is
  // afterwards used only to tell an unset variable from an empty one.
  const std::string savedValue = saved ? saved : "";
  ::setenv("XDG_DATA_HOME", (scratch / "xdg").c_str(), 1);
  // Neither a data folder nor a length is given, so both the default location and the default
  // bound are put to the test.
  auto r = RunBorer({"sim", "--strategy", "cheapest", "--until", "refine=7", "--json"}, scratch);
  // Restored straight after the run, before an ASSERT can leave the test and pass the changed
  // variable on to later ones.
  if (saved) ::setenv("XDG_DATA_HOME", savedValue.c_str(), 1);
  else ::unsetenv("XDG_DATA_HOME");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(std::filesystem::exists(scratch / "xdg/borer/prefs.db")) << "the run used the fresh data folder";

  const Json s = app_test::LastJsonLine(r.out);
  ASSERT_EQ(s["milestones"].size(), 1u) << r.out;
  const Json& m = s["milestones"][0];
  EXPECT_EQ(m["milestone"], "refine=7");
  ASSERT_TRUE(m["reached"].get<bool>()) << "the default bound leaves room well past a minute: " << m.dump();
  const double seconds = m["seconds"].get<double>();
  EXPECT_DOUBLE_EQ(seconds, m["frame"].get<double>() / 60);
  // The refine levels alone cost 4000 + 8000 + 9600 + 11520 + 13824 + 16588
  // out of the pay of the layers dug meanwhile, at least 100 each and some
  // seconds apart: well over a minute of play.
  long long refinePrices = 0;
  // Level 7 takes six purchases, priced by the levels they leave, 1 to 6.
  for (int level = 1; level < 7; ++level) refinePrices += lab_test::RefinePrice(level);
  EXPECT_EQ(refinePrices, 63532);
  // A lower bound, because the cheapest strategy also buys speed and extraction on the way.
  EXPECT_GE(s["spent"].get<long long>(), refinePrices);
  EXPECT_GT(seconds, 120);
  EXPECT_EQ(s["refineLevel"].get<int>(), 7);
  EXPECT_EQ(s["frames"].get<long long>(), m["frame"].get<long long>()) << "the run stopped there";
  // A fresh start has 1000, and the books must balance from there.
  EXPECT_EQ(s["money"].get<long long>(), 1000 + s["earned"].get<long long>() - s["spent"].get<long long>());
}
