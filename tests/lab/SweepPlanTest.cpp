// A sweep's grid: reading --set value lists, the order and ids of the runs,
// and the runs table assembled from result folders alone.
#include <gtest/gtest.h>

#include "lab/SweepFolder.h"
#include "lab/SweepPlan.h"
#include "tests/lab/LabTestSupport.h"

using borer::lab::PlannedRun;
using borer::lab::SweepFolder;
using borer::lab::SweepPlan;
using platform::Json;

// Pins down how a sweep's grid is read, expanded and reported, without starting a run. A --set
// text becomes a swept setting with its list of values, the plan combines those with the
// strategies into numbered runs, and the folder turns the runs' published results into one CSV
// table. The tests build their plans by hand, so each stage is checked apart from the one before
// it. Run order matters throughout, since ids come from positions in the expanded list and the
// table follows the same order.
TEST(SweepPlan, SplitsValuesAtTopLevelCommasOnly) {
  struct Case {
    const char* text;
    std::vector<std::string> values;
  };
  const Case good[] = {
      {"GameManager.layerValue=100,150,300", {"100", "150", "300"}},
      {"GameManager.layerValue=100", {"100"}},
      {"Level.experienceNeeded=[100,200],[50,60,70]", {"[100,200]", "[50,60,70]"}},
      {"TamsaSDKCore.forcedLaw=\"a,b\",GDPR", {"\"a,b\"", "GDPR"}},
      {"A.b={\"x\":[1,2]},3", {"{\"x\":[1,2]}", "3"}},
  };
  for (const Case& c : good) {
    std::string error;
    auto s = SweepPlan::ParseSwept(c.text, &error);
    ASSERT_TRUE(s) << c.text << ": " << error;
    EXPECT_EQ(s->values, c.values) << c.text;
  }
  // Each text is paired with a fragment of the error expected for it. A missing name or equals
  // sign is told apart from an empty value, and a trailing comma counts as an empty last value.
  const std::pair<const char*, const char*> bad[] = {
      {"GameManager.layerValue", "must be Component.field=V1,V2"},
      {"=1,2", "must be Component.field=V1,V2"},
      {"GameManager.layerValue=1,,2", "has an empty value"},
      {"GameManager.layerValue=1,", "has an empty value"},
      {"GameManager.layerValue=", "has an empty value"},
      {"Level.experienceNeeded=[1,2", "unclosed quote or bracket"},
  };
  for (const auto& [text, fragment] : bad) {
    std::string error;
    EXPECT_FALSE(SweepPlan::ParseSwept(text, &error)) << text;
    EXPECT_NE(error.find(fragment), std::string::npos) << text << " gave: " << error;
  }
}

// The run index counts like a number whose last digit is the strategy. With 2 × 3 settings and 2
// strategies, run 6 is 1 × 6 + 0 × 2 + 0, which picks A.x=2, B.y=a and the first strategy.
TEST(SweepPlan, ExpandsTheGridFirstSettingSlowestStrategyFastest) {
  SweepPlan plan;
  plan.swept = {{"A.x", {"1", "2"}}, {"B.y", {"a", "b", "c"}}};
  plan.strategies = {"none", "cheapest"};
  plan.base.until = {"refine=2"};
  const auto runs = plan.Expand();
  ASSERT_EQ(runs.size(), 12u);
  EXPECT_EQ(plan.size(), 12u);
  EXPECT_EQ(runs[0].id, "000");
  EXPECT_EQ(runs[11].id, "011");
  EXPECT_EQ(runs[0].setup.settings, (std::vector<std::string>{"A.x=1", "B.y=a"}));
  EXPECT_EQ(runs[1].setup.strategy, "cheapest");
  EXPECT_EQ(runs[1].setup.settings, runs[0].setup.settings);
  EXPECT_EQ(runs[2].setup.settings, (std::vector<std::string>{"A.x=1", "B.y=b"}));
  EXPECT_EQ(runs[6].values, (std::vector<std::string>{"2", "a"}));
  EXPECT_EQ(runs[6].setup.until, plan.base.until) << "the shared part reaches every run";

  // 500 × 2 values × 2 strategies make 2000 runs, so the last index, 1999, needs a fourth digit.
  plan.swept = {{"A.x", std::vector<std::string>(500, "1")}, {"B.y", {"a", "b"}}};
  EXPECT_EQ(plan.Expand().back().id, "1999") << "ids widen with the grid";

  auto back = SweepPlan::FromJson(plan.ToJson());
  ASSERT_TRUE(back);
  EXPECT_EQ(back->ToJson(), plan.ToJson());
  Json broken = plan.ToJson();
  broken["swept"][0]["values"] = Json::array();
  EXPECT_FALSE(SweepPlan::FromJson(broken)) << "a setting without values is no grid";
}

// The runs table needs nothing but the plan and the result folders, so any
// back end that gets the runs' results into DIR/runs/<id>/ can assemble it.
TEST(SweepFolder, AssemblesTheRunsTableFromResultFoldersAlone) {
  lab_test::ScratchDir scratch("sweepfolder");
  SweepPlan plan;
  plan.swept = {{"GameManager.layerValue", {"100", "150"}}};
  plan.strategies = {"cheapest"};
  plan.base.until = {"refine=3", "layers=9"};
  const SweepFolder folder(scratch.path());
  std::string error;
  ASSERT_TRUE(folder.WritePlan(plan, &error)) << error;
  const auto runs = plan.Expand();

  // Run 000 finished; run 001 published a result of another run (a stale
  // folder), so it does not count; its failure is noted.
  auto publish = [&](const PlannedRun& run, const borer::lab::RunSetup& setup) {
    std::filesystem::create_directories(folder.runDir(run.id));
    const Json summary = {{"seconds", 12.5},
                          {"frames", 750},
                          {"money", 4321},
                          {"earned", 100},
                          {"spent", 0},
                          {"speedLevel", 2},
                          {"refineLevel", 3},
                          {"extractionLevel", 1},
                          {"layerValue", 100},
                          {"layerCount", 4},
                          {"purchases", 1},
                          {"milestones", Json::array({{{"milestone", "refine=3"}, {"reached", true}, {"seconds", 1.5}},
                                                      {{"milestone", "layers=9"}, {"reached", false}}})}};
    // The result records the setup it was made with next to the summary; IsFinished needs that to
    // tell a matching result from a stale one.
    app_test::WriteText((folder.runDir(run.id) / "result.json").string(),
                        Json{{"run", setup.ToJson()}, {"summary", summary}}.dump());
  };
  publish(runs[0], runs[0].setup);
  borer::lab::RunSetup other = runs[1].setup;
  // One second more makes the recorded setup differ from the planned one while the folder keeps
  // the id 001.
  other.seconds += 1;
  publish(runs[1], other);
  ASSERT_TRUE(folder.RecordFailure("001", "signal 9", &error)) << error;

  EXPECT_TRUE(folder.IsFinished(runs[0]));
  EXPECT_FALSE(folder.IsFinished(runs[1]));
  // The milestone layers=9 was not reached, so its time column is blank and row 000 ends in a
  // comma. Row 001 shows the noted failure as its status and blanks for the numbers, though a
  // result.json with numbers lies in its folder.
  EXPECT_EQ(folder.AssembleRunsCsv(plan),
            "id,GameManager.layerValue,strategy,status,seconds,frames,money,earned,spent,speed_level,refine_level,"
            "extraction_level,layer_value,layers,purchases,time_to_refine_3,time_to_layers_9\n"
            "000,100,cheapest,ok,12.5,750,4321,100,0,2,3,1,100,4,1,1.5,\n"
            "001,150,cheapest,signal 9,,,,,,,,,,,,,\n");
}
