// `borer sim`: the headless runner on the real scenes, checked against what
// the dig cycle's timing and the configuration predict.
#include <gtest/gtest.h>

#include <filesystem>
#include <limits>
#include <string>

#include "game/economy/NumberFormat.h"
#include "platform/Preferences.h"
#include "tests/app/cli/AppTestSupport.h"

using app_test::PredictDig;
using app_test::PredictTunnel;
using app_test::RunBorer;
using app_test::ScratchDir;
using platform::Json;

namespace {

constexpr float kFrameSeconds = 1.0f / 60.0f;

Json RunSim(const ScratchDir& scratch, const std::string& dataDir, int seconds) {
  auto r = RunBorer({"sim", "--seconds", std::to_string(seconds), "--json", "--data-dir", dataDir}, scratch);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  Json summary = app_test::LastJsonLine(r.out);
  EXPECT_TRUE(summary.is_object()) << "last line: " << r.out;
  return summary;
}

// What a run of `gameFrames` frames in the game scene must show, from the
// configuration and the dig cycle's timing.
void ExpectDigMatchesPrediction(const Json& s, const borer::Config& config, int startMoney) {
  ASSERT_TRUE(s.contains("gameFrames")) << s.dump();
  const int64_t gameFrames = s["gameFrames"].get<int64_t>();
  const float speedRate = config.Float("MachineManager", "speedRate");
  const int layerValue = config.Int("GameManager", "layerValue");
  const auto dig = PredictDig(gameFrames, speedRate, kFrameSeconds);
  const auto tunnel = PredictTunnel(dig.layers, config.Int("GameManager", "layersToDug"));

  EXPECT_EQ(s["layerCount"].get<int>(), dig.layers) << "after " << gameFrames << " game frames";
  EXPECT_EQ(s["money"].get<int>(), startMoney + layerValue * dig.layers);
  EXPECT_EQ(s["layerValue"].get<int>(), layerValue);
  EXPECT_EQ(s["layersToDug"].get<int>(), tunnel.layersToDug);
  EXPECT_EQ(s["layers"]["total"].get<int>(), tunnel.total);
  EXPECT_EQ(s["layers"]["active"].get<int>(), tunnel.active);
  EXPECT_EQ(s["prefs"]["CurMoney"].get<int>(), s["money"].get<int>()) << "every payment is saved at once";
}

}  // namespace

// The timing model itself, against the cycle's published step counts at
// speedRate 0.01 and 60 frames per second: per layer 1 + 24 + 21 + 20 drill
// frames, four pauses of 121 frames (1/60 summed in float32 stays just below
// 2 after 120 frames), 34 final drill frames, 100 drive frames and one frame
// after the main path moves on.
TEST(SimRunner, DigTimingModelMatchesTheCyclesStepCounts) {
  const auto p = PredictDig(100000, 0.01f, kFrameSeconds);
  EXPECT_EQ(p.framesToFirstLayer, 1 + 24 + 21 + 20 + 4 * 121 + 34);
  EXPECT_EQ(p.framesPerLayer, 100 + 1 + 1 + 24 + 21 + 20 + 4 * 121 + 34);
  EXPECT_EQ(PredictDig(p.framesToFirstLayer - 1, 0.01f, kFrameSeconds).layers, 0);
  EXPECT_EQ(PredictDig(p.framesToFirstLayer, 0.01f, kFrameSeconds).layers, 1);

  // Ten layers of cadence with layersToDug 10: extended at 5 and 9.
  const auto t = PredictTunnel(10, 10);
  EXPECT_EQ(t.layersToDug, 18);
  EXPECT_EQ(t.total, 18);
  EXPECT_EQ(t.active, 17) << "at layer 9 the three start layers and layer 1 go off";
}

TEST(SimRunner, TenMinutesPayEveryDugLayerAndASecondRunContinues) {
  ScratchDir scratch("sim600");
  const std::string data = scratch / "data";
  const borer::Config config = app_test::ShippedConfig();
  const int startMoney = config.Int("GameManager", "money");

  const Json first = RunSim(scratch, data, 600);
  ASSERT_TRUE(first.is_object());
  EXPECT_EQ(first["scene"].get<int>(), 1);
  EXPECT_GE(first["gameFrames"].get<int64_t>(), 600 * 60 - 120) << "the game scene runs for nearly all of it";
  ExpectDigMatchesPrediction(first, config, startMoney);
  EXPECT_GT(first["layerCount"].get<int>(), 40);
  for (const char* level : {"speedLevel", "refineLevel", "extractionLevel"})
    EXPECT_EQ(first[level].get<int>(), config.Int("GameManager", level)) << level;
  // The payments of ten minutes bring the money past the refine price (4,000
  // at level 1): the refine button lights up without any purchase or restart.
  ASSERT_GT(first["money"].get<float>(), first["prices"]["refine"].get<float>()) << "6,200 with the shipped settings";
  EXPECT_EQ(first["hud"]["buttons"]["refine"]["cost"], "4,000");
  EXPECT_TRUE(first["hud"]["buttons"]["refine"]["interactable"].get<bool>()) << first["hud"].dump();

  // Same data folder: the money and levels of the first run are the start.
  const Json second = RunSim(scratch, data, 600);
  ASSERT_TRUE(second.is_object());
  ExpectDigMatchesPrediction(second, config, first["money"].get<int>());
  for (const char* key : {"level", "curXP", "speedLevel", "refineLevel", "extractionLevel"})
    EXPECT_EQ(second[key], first[key]) << key;
  EXPECT_EQ(second["prices"], first["prices"]);
}

TEST(SimRunner, HudShowsTheMoneyPricesAndLevelsOfTheSummary) {
  ScratchDir scratch("sim120");
  const Json s = RunSim(scratch, scratch / "data", 120);
  ASSERT_TRUE(s.is_object());
  ASSERT_TRUE(s.contains("hud")) << s.dump();
  const Json& hud = s["hud"];
  const int money = s["money"].get<int>();

  // 120 s dig ten layers, the last one paid several seconds before the end,
  // so the money counter has settled.
  EXPECT_EQ(s["layerCount"].get<int>(), 10);
  EXPECT_EQ(money, 2000);
  EXPECT_EQ(hud["money"], "2,000");
  EXPECT_EQ(hud["money"], numfmt::DisplayCoinsText(static_cast<float>(money)));
  EXPECT_EQ(hud["level"], "lvl. " + std::to_string(s["level"].get<int>()));

  const borer::Config config = app_test::ShippedConfig();
  struct Upgrade {
    const char* name;
    const char* levelKey;
    const char* maxKey;
  };
  for (const Upgrade& u : {Upgrade{"speed", "speedLevel", "maxSpeedLevel"},
                           Upgrade{"refine", "refineLevel", "maxRefineLevel"},
                           Upgrade{"extraction", "extractionLevel", "maxExtractionLevel"}}) {
    SCOPED_TRACE(u.name);
    const Json& button = hud["buttons"][u.name];
    const float price = s["prices"][u.name].get<float>();
    const int level = s[u.levelKey].get<int>();
    EXPECT_EQ(button["level"], std::to_string(level));
    EXPECT_EQ(button["cost"], numfmt::DisplayCoinsText(price));
    // The buttons follow the money of the end of the run, not of the start.
    const bool affordable = price < static_cast<float>(money);
    EXPECT_EQ(button["interactable"].get<bool>(), level < config.Int("GameManager", u.maxKey) && affordable);
  }
  EXPECT_EQ(hud["buttons"]["speed"]["cost"], "100");
  EXPECT_EQ(hud["buttons"]["refine"]["cost"], "4,000");

  ASSERT_TRUE(s.contains("levelComponent"));
  EXPECT_EQ(s["levelComponent"]["level"].get<int>(), 0) << "a fresh data folder starts at level 0";
  EXPECT_EQ(s["levelComponent"]["currentExp"].get<float>(), 0.0f);
}

// A data folder whose store was edited by hand: the run starts from sane
// values, says once per key what it changed, and leaves the corrected values
// in the file.
TEST(SimRunner, AnEditedStoreStartsFromSaneValuesAndIsCorrectedOnDisk) {
  ScratchDir scratch("simhostile");
  const std::string data = scratch / "data";
  std::filesystem::create_directories(data);
  std::filesystem::permissions(data, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace);
  {
    auto store = platform::SqlitePreferenceStore::Open(data + "/prefs.db", nullptr);
    store->SetInt("CurMoney", -500);
    store->SetInt("CurXP", std::numeric_limits<int32_t>::min());
    store->SetInt("MachineSpeedLevel", std::numeric_limits<int32_t>::max());
    store->SetInt("MachineRefineLevel", -3);
    store->SetInt("MachineExtractionLevel", std::numeric_limits<int32_t>::min());
  }
  const borer::Config config = app_test::ShippedConfig();
  const int maxSpeed = config.Int("GameManager", "maxSpeedLevel");

  auto r = RunBorer({"sim", "--seconds", "3", "--json", "--data-dir", data}, scratch);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const Json s = app_test::LastJsonLine(r.out);
  ASSERT_TRUE(s.is_object()) << r.out;
  ASSERT_EQ(s["scene"].get<int>(), 1);
  EXPECT_EQ(s["speedLevel"].get<int>(), maxSpeed);
  EXPECT_EQ(s["refineLevel"].get<int>(), 1);
  EXPECT_EQ(s["extractionLevel"].get<int>(), 1);
  EXPECT_EQ(s["curXP"].get<int>(), 0);
  EXPECT_GE(s["money"].get<int>(), 0);
  EXPECT_EQ(s["layerValue"].get<int>(), config.Int("GameManager", "layerValue"));
  for (const char* price : {"speed", "refine", "extraction"})
    EXPECT_TRUE(s["prices"][price].is_number()) << price << ": " << s["prices"].dump();
  EXPECT_EQ(s["prefs"]["MachineSpeedLevel"].get<int>(), maxSpeed);

  struct Correction {
    const char* key;
    std::string stored, used;
  };
  for (const Correction& c : {Correction{"CurMoney", "-500", "0"}, Correction{"CurXP", "-2147483648", "0"},
                              Correction{"MachineSpeedLevel", "2147483647", std::to_string(maxSpeed)},
                              Correction{"MachineRefineLevel", "-3", "1"},
                              Correction{"MachineExtractionLevel", "-2147483648", "1"}}) {
    SCOPED_TRACE(c.key);
    const std::string head = "\"" + std::string(c.key) + "\" is " + c.stored;
    const size_t at = r.err.find(head);
    ASSERT_NE(at, std::string::npos) << r.err;
    EXPECT_EQ(r.err.find(head, at + 1), std::string::npos) << "logged once";
    const std::string line = r.err.substr(at, r.err.find('\n', at) - at);
    EXPECT_NE(line.find("using " + c.used), std::string::npos) << line;
  }

  // The file holds the corrected values: a second run has nothing to say.
  auto again = RunBorer({"sim", "--seconds", "1", "--json", "--data-dir", data}, scratch);
  ASSERT_EQ(again.exitCode, 0) << again.err;
  EXPECT_EQ(again.err.find("\"MachineSpeedLevel\" is"), std::string::npos) << again.err;
  EXPECT_EQ(again.err.find("\"CurMoney\" is"), std::string::npos) << again.err;
}

TEST(SimRunner, BadConfigurationStopsBeforeAnythingRuns) {
  struct Case {
    const char* name;
    const char* file;
    std::vector<std::string> mentions;
  };
  const Case cases[] = {
      {"unknown key", R"({"GameManager": {"layersToDig": 12}})", {"\"GameManager.layersToDig\"", "unknown key"}},
      {"wrong type", R"({"MachineManager": {"speedRate": "fast"}})", {"\"MachineManager.speedRate\"", "number"}},
      {"malformed JSON", "{\"GameManager\": {\"money\": 5,}", {"override.json", "not valid JSON"}},
      {"empty level table", R"({"Level": {"experienceNeeded": []}})", {"\"Level.experienceNeeded\"", "empty"}},
      {"short reward table", R"({"Level": {"experienceNeeded": [10, 20, 30], "rewardLevel": [1, 2]}})",
       {"\"Level.rewardLevel\"", "\"Level.experienceNeeded\""}},
      {"bad list entry", R"({"Level": {"experienceNeeded": [10, "x"]}})", {"\"Level.experienceNeeded\"", "entry 1"}},
      {"short vector", R"({"AutoRotation": {"m_to": [0, -45]}})", {"\"AutoRotation.m_to\"", "three numbers"}},
      {"integer out of range", R"({"GameManager": {"money": 3000000000}})", {"\"GameManager.money\""}},
      {"debt at the start", R"({"GameManager": {"money": -5}})", {"\"GameManager.money\"", "at least 0", "-5"}},
      {"negative layers to dig", R"({"GameManager": {"layersToDug": -1}})", {"\"GameManager.layersToDug\""}},
      {"negative layer value", R"({"GameManager": {"layerValue": -100}})", {"\"GameManager.layerValue\""}},
      {"a machine that never moves", R"({"MachineManager": {"speedRate": 0}})",
       {"\"MachineManager.speedRate\"", "above 0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir scratch("badconfig");
    const std::string file = scratch / "override.json";
    app_test::WriteText(file, c.file);
    const std::string data = scratch / "data";
    auto r = RunBorer({"sim", "--seconds", "5", "--json", "--config", file, "--data-dir", data}, scratch);
    EXPECT_EQ(r.exitCode, 2);
    for (const std::string& m : c.mentions) EXPECT_NE(r.err.find(m), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "") << "no summary: nothing ran";
    EXPECT_FALSE(std::filesystem::exists(data)) << "the data folder is not even created";
  }
}
