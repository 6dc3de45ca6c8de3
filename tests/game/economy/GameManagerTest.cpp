// The game state: upgrades and their prices, money, the coin pop-up, the six
// preference keys and progress kept across a restart.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "game/economy/Console.h"
#include "game/economy/GameMath.h"
#include "game/economy/Level.h"
#include "platform/Log.h"
#include "platform/Preferences.h"
#include "platform/Rendering.h"
#include "tests/game/machine/SpineScene.h"
#include "tests/platform/ScratchFolder.h"

using namespace platform;
using spine_test::SpineScene;

namespace {

const std::vector<std::string> kSixKeys = {"CurMoney",          "CurLevel",           "CurXP",
                                           "MachineSpeedLevel", "MachineRefineLevel", "MachineExtractionLevel"};

TEST(GameManagerStart, EnablingPricesTheUpgradesAndStartingDrawsTheContract) {
  SpineScene s;
  EXPECT_EQ(s.gm->speedNextLvlCost, 100.0f);
  EXPECT_EQ(s.gm->refineNextLvlCost, 4000.0f);
  EXPECT_EQ(s.gm->extractionNextLvlCost, 100.0f);
  EXPECT_EQ(s.gm->UI.get(), s.hud);
  EXPECT_EQ(s.gm->Machine.get(), s.machine);
  EXPECT_FALSE(s.machine->machineOn);

  s.Frames(1);
  // 1.25 km × 1: rounded half to even for the length, unrounded for the pay.
  EXPECT_EQ(s.gm->activeContract.kmToDig, 1.2f);
  EXPECT_EQ(s.gm->activeContract.payment, 125);
  EXPECT_EQ(s.machine->activeContract.kmToDig, 1.2f);
  EXPECT_EQ(s.machine->activeContract.payment, 125);
  EXPECT_TRUE(s.machine->machineOn);
}

TEST(GameManagerStart, ContractPaymentMultipliesByTheRefineLevel) {
  // The callback sets the fields before the enabling step, so what it writes counts as the scene's
  // configuration.
  SpineScene s([](SpineScene& x) {
    x.gm->minDigSize = 0.35f;
    x.gm->minSizeMultiply = 1.0f;
    x.gm->bonusValuePeerKm = 1000;
    x.gm->refineLevel = 3;
  });
  s.Frames(1);
  EXPECT_EQ(s.gm->activeContract.kmToDig, 0.3f);
  // 0.35f × 1000 × 3 in float32 is just below 1050.
  EXPECT_EQ(s.gm->activeContract.payment, static_cast<int32_t>(0.35f * 1000.0f * 3.0f));
}

struct UpgradeCase {
  const char* name;
  void (GameManager::*upgrade)();
  int32_t GameManager::*level;
  int32_t price;
};

// NoPurchaseGoesPastTheMaximumLevel walks this table by index beside its own, so the order of the
// rows must stay the same in both.
const UpgradeCase kUpgrades[] = {
    {"speed", &GameManager::UpgradeSpeed, &GameManager::speedLevel, 100},
    {"refine", &GameManager::UpgradeRefine, &GameManager::refineLevel, 4000},
    {"extraction", &GameManager::UpgradeExtraction, &GameManager::extractionLevel, 100},
};

TEST(GameManagerUpgrades, ExactPriceBuysAndOneLessBuysNothing) {
  for (const UpgradeCase& c : kUpgrades) {
    for (int32_t shortBy : {0, 1}) {
      SCOPED_TRACE(std::string(c.name) + (shortBy ? " one below" : " exact"));
      // Each run has its own scene: for refine the money is 4000, then 3999.
      SpineScene s([&](SpineScene& x) { x.gm->money = c.price - shortBy; });
      // Taken before the call, to show that a refused purchase leaves the machine's speed and the
      // pay per layer as they were.
      const float rate = s.machine->speedRate;
      const int32_t pay = s.gm->layerValue;
      ((*s.gm).*c.upgrade)();
      if (shortBy == 0) {
        EXPECT_EQ((*s.gm).*c.level, 2);
        EXPECT_EQ(s.gm->money, 0);
        EXPECT_EQ(s.world.preferences().GetInt("CurMoney", -1), 0);
      } else {
        EXPECT_EQ((*s.gm).*c.level, 1);
        EXPECT_EQ(s.gm->money, c.price - 1);
        EXPECT_EQ(s.machine->speedRate, rate);
        EXPECT_EQ(s.gm->layerValue, pay);
      }
    }
  }
}

// No purchase goes past its upgrade's maximum, whatever calls it: the last
// level is bought, the next call pays nothing and changes nothing, in the
// game and in the store; a level already past the maximum buys nothing, and
// a maximum below 1 allows no purchase at all.
TEST(GameManagerUpgrades, NoPurchaseGoesPastTheMaximumLevel) {
  // What a maximum limits: the field that holds it, the price asked and the key the level is
  // stored under.
  struct Max {
    int32_t GameManager::*maxLevel;
    float GameManager::*price;
    const char* key;
  };
  const Max maxima[] = {{&GameManager::maxSpeedLevel, &GameManager::speedNextLvlCost, "MachineSpeedLevel"},
                        {&GameManager::maxRefineLevel, &GameManager::refineNextLvlCost, "MachineRefineLevel"},
                        {&GameManager::maxExtractionLevel, &GameManager::extractionNextLvlCost,
                         "MachineExtractionLevel"}};
  const struct {
    const char* name;
    int32_t max;
    int32_t start;   // the level before the first call
    int32_t bought;  // levels the calls buy
  } situations[] = {
      {"one below the maximum", 4, 3, 1},
      {"at the maximum", 4, 4, 0},
      {"past the maximum", 4, 6, 0},
      {"a maximum below 1", 0, 1, 0},
  };
  for (size_t u = 0; u < std::size(kUpgrades); ++u) {
    const UpgradeCase& c = kUpgrades[u];
    for (const auto& sit : situations) {
      SCOPED_TRACE(std::string(c.name) + ", " + sit.name);
      // Far more money than the calls could spend, so a refusal can come from the maximum alone.
      // The maximum is set before the enabling step.
      SpineScene s([&](SpineScene& x) {
        x.gm->money = 100000000;
        (*x.gm).*maxima[u].maxLevel = sit.max;
      });
      (*s.gm).*c.level = sit.start;
      // The level was set by hand after loading, so the price has to be worked out again for it;
      // at speed level 3 it is 400 instead of 100.
      s.gm->updatePriceStats();
      const float price = (*s.gm).*maxima[u].price;
      const int32_t money = s.gm->money;
      PreferenceStore& prefs = s.world.preferences();
      // Setting the level by hand saved nothing. A refused purchase has to leave these entries as
      // they are, even where the level in memory now differs from the stored one.
      const int32_t storedMoney = prefs.GetInt("CurMoney", -1), storedLevel = prefs.GetInt(maxima[u].key, -1);
      // One below the maximum the first call buys and the other four are refused; in the other
      // situations all five are.
      for (int call = 0; call < 5; ++call) ((*s.gm).*c.upgrade)();
      EXPECT_EQ((*s.gm).*c.level, sit.start + sit.bought);
      // At most one level is bought, so one price is the whole difference: 100000000 - 400 for
      // speed.
      EXPECT_EQ(s.gm->money, money - (sit.bought ? static_cast<int32_t>(price) : 0));
      if (sit.bought) {
        EXPECT_EQ(prefs.GetInt(maxima[u].key), sit.start + sit.bought);
        EXPECT_EQ(prefs.GetInt("CurMoney"), s.gm->money);
      } else {
        EXPECT_EQ(prefs.GetInt("CurMoney", -1), storedMoney) << "the store keeps its money";
        EXPECT_EQ(prefs.GetInt(maxima[u].key, -1), storedLevel) << "and its level";
      }
    }
  }
}

TEST(GameManagerUpgrades, SpeedRaisesTheMachineRatesAndThePrice) {
  SpineScene s([](SpineScene& x) { x.gm->money = 100000; });
  const struct {
    float speedPrice;
    float acceleration;
  } after[] = {{200, 2}, {400, 5}, {500, 9}, {800, 14}, {839, 20}, {881, 27}, {926, 35}};
  float speedRate = s.machine->speedRate;
  float layerRate = s.machine->layerRate;
  for (const auto& a : after) {
    s.gm->UpgradeSpeed();
    speedRate += 0.02f;
    layerRate += 0.03f;
    EXPECT_EQ(s.gm->speedNextLvlCost, a.speedPrice);
    EXPECT_EQ(s.machine->accelerationRate, a.acceleration);
    EXPECT_EQ(s.machine->speedRate, speedRate);
    EXPECT_EQ(s.machine->layerRate, layerRate);
  }
  EXPECT_EQ(s.gm->speedLevel, 8);
  EXPECT_EQ(s.gm->money, 100000 - (100 + 200 + 400 + 500 + 800 + 839 + 881));
}

TEST(GameManagerUpgrades, RefineAndExtractionRaiseThePayAndExtractionAddsDrillerParts) {
  SpineScene s([](SpineScene& x) { x.gm->money = 1000000; });
  s.gm->UpgradeRefine();
  EXPECT_EQ(s.gm->layerValue, 200);
  EXPECT_EQ(s.gm->refineNextLvlCost, 8000.0f);
  // The first refine purchase cost 4000, this one costs 8000, and the price goes up to 9600.
  s.gm->UpgradeRefine();
  EXPECT_EQ(s.gm->refineNextLvlCost, 9600.0f);

  MachineManager* m = s.machine;
  const std::vector<std::vector<bool>> parts = {
      {true, false, false}, {true, true, false}, {true, true, true}, {true, true, true}};
  for (size_t i = 0; i < parts.size(); ++i) {
    s.gm->UpgradeExtraction();  // to levels 2, 3, 4, 5
    std::vector<bool> on = {m->drillerLevel_1->activeSelf(), m->drillerLevel_2->activeSelf(),
                            m->drillerLevel_3->activeSelf()};
    EXPECT_EQ(on, parts[i]) << "extraction level " << s.gm->extractionLevel;
    // The two refine purchases brought 100 to 300; each extraction adds 100, from 400 at level 2
    // to 700 at level 5.
    EXPECT_EQ(s.gm->layerValue, 300 + 100 * static_cast<int32_t>(i + 1));
  }
}

TEST(GameManagerPreferences, SavingWritesOnlyTheKeysThatChanged) {
  auto owned = std::make_unique<spine_test::RecordingStore>();
  spine_test::RecordingStore* store = owned.get();
  // The scene takes ownership of the store; the plain pointer lets the test read the record and
  // holds as long as the scene lives.
  SpineScene s({}, std::move(owned));
  // Enabling on a fresh store writes all six, once each, in order.
  EXPECT_EQ(store->writes, kSixKeys);
  EXPECT_EQ(store->GetInt("CurMoney", -1), 1000);
  EXPECT_EQ(store->GetInt("MachineSpeedLevel", -1), 1);

  // Start-up has written all six keys; clearing the record leaves what the next save writes.
  store->writes.clear();
  s.gm->SaveToPrefs();
  EXPECT_TRUE(store->writes.empty());

  s.gm->AddMoney(100);
  EXPECT_EQ(store->writes, std::vector<std::string>{"CurMoney"});
  EXPECT_EQ(store->GetInt("CurMoney", -1), 1100);

  store->writes.clear();
  s.gm->UpgradeSpeed();
  EXPECT_EQ(store->writes, (std::vector<std::string>{"CurMoney", "MachineSpeedLevel"}));
}

TEST(GameManagerPreferences, AKeyOfAnotherTypeIsReplacedNotRead) {
  auto owned = std::make_unique<MemoryPreferenceStore>();
  // Seeds the key as a float before the scene exists, so the first load meets an entry of the
  // wrong type.
  owned->SetFloat("CurMoney", 5.5f);
  MemoryPreferenceStore* store = owned.get();
  SpineScene s({}, std::move(owned));
  EXPECT_EQ(s.gm->money, 1000);
  EXPECT_EQ(store->GetInt("CurMoney", -1), 1000);
}

// Every operation that changes more than one key makes all its changes in
// one batch, so the store saves them as one unit.
TEST(GameManagerPreferences, EachOperationSavesItsKeysInOneBatch) {
  struct Case {
    const char* name;
    std::function<void(SpineScene&)> run;
    std::vector<std::string> writes;
  };
  const std::vector<Case> cases = {
      {"speed purchase", [](SpineScene& s) { s.gm->UpgradeSpeed(); }, {"CurMoney", "MachineSpeedLevel"}},
      {"refine purchase", [](SpineScene& s) { s.gm->UpgradeRefine(); }, {"CurMoney", "MachineRefineLevel"}},
      {"extraction purchase", [](SpineScene& s) { s.gm->UpgradeExtraction(); },
       {"CurMoney", "MachineExtractionLevel"}},
      {"payment with experience",
       [](SpineScene& s) {
         // Experience alone writes nothing: saved here, CurXP would come before CurMoney in the
         // record. The payment saves both in one go.
         s.gm->AddXP(30);
         s.gm->AddMoney(100);
       },
       {"CurMoney", "CurXP"}},
      {"console reset",
       [](SpineScene& s) { s.world.CreateObject("Console")->AddComponent<Console>()->resetStoredValues(); }, {"*"}},
      {"level-up",
       [](SpineScene& s) {
         // The level is set up inside the operation, after the record was cleared, so creating it
         // and running its first frame must write nothing, or the list would not match.
         Level* level = s.world.CreateObject("Level")->AddComponent<Level>();
         level->experienceNeeded = {10, 20};
         level->rewardLevel = {1, 2};
         s.Frames(1);  // its Start reads the stored level
         level->levelUp();
       },
       {"level", "currentExperience"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto owned = std::make_unique<spine_test::RecordingStore>();
    spine_test::RecordingStore* store = owned.get();
    // The usual 1000 would not pay for the refine purchase at 4000.
    SpineScene s([](SpineScene& x) { x.gm->money = 5000; }, std::move(owned));
    store->writes.clear();
    // Holds one batch number per write, with 0 for a write outside a batch. Both records are
    // cleared after start-up, whose writes are not part of the operation.
    store->writeBatches.clear();
    c.run(s);
    EXPECT_EQ(store->writes, c.writes);
    // The checks below read the first element, so an empty record has to stop the test here.
    ASSERT_FALSE(store->writeBatches.empty());
    EXPECT_NE(store->writeBatches.front(), 0) << "made outside any batch";
    // The writes share a batch when each has the first one's number: 7, 7 counts 2 of 2, while 7,
    // 8 counts 1 of 2.
    EXPECT_EQ(std::count(store->writeBatches.begin(), store->writeBatches.end(), store->writeBatches.front()),
              static_cast<std::ptrdiff_t>(store->writeBatches.size()))
        << "split over batches: " << ::testing::PrintToString(store->writeBatches);
  }
}

TEST(GameManagerMoney, CoinPopUpShowsTheLatestAmountAndTheFirstRoutineHidesIt) {
  SpineScene s;
  TextMesh* label = s.showCoins->transform().Find("TextValue")->gameObject()->GetComponent<TextMesh>();
  // Frames of 0.25 s: payments at 0, 0.5 and 1 s.
  s.gm->AddMoney(100);
  EXPECT_TRUE(s.showCoins->activeSelf());
  EXPECT_EQ(label->text, "+100");
  s.world.RunFrames(2, 0.25f);
  s.gm->AddMoney(250);
  s.world.RunFrames(2, 0.25f);
  s.gm->AddMoney(7);
  EXPECT_EQ(label->text, "+7");
  EXPECT_EQ(s.gm->money, 1357);
  s.world.RunFrames(3, 0.25f);  // 1.75 s
  EXPECT_TRUE(s.showCoins->activeSelf());
  s.world.RunFrames(1, 0.25f);  // 2 s: the first routine ends
  EXPECT_FALSE(s.showCoins->activeSelf());
}

TEST(GameManagerMoney, ExperienceSwapsTheLevelInfoForTheNextLevelButton) {
  SpineScene s;
  s.gm->AddXP(60);
  EXPECT_FALSE(s.hud->nextLevelBtn->activeSelf());
  EXPECT_TRUE(s.hud->curLevelInfo->activeSelf());
  // The 40 points bring 60 to exactly the 100 needed; from then on the button replaces the level
  // info, while the level itself stays 1.
  s.gm->AddXP(40);
  EXPECT_TRUE(s.hud->nextLevelBtn->activeSelf());
  EXPECT_FALSE(s.hud->curLevelInfo->activeSelf());
  auto info = s.gm->GetLevelInfo();
  EXPECT_EQ(info[0], 1);
  EXPECT_EQ(info[1], 100);
  EXPECT_EQ(info[2], 100);
}

// Progress across a restart: a second world opens the same store file.
class GameManagerRestart : public ::testing::Test {
 protected:
  // GoogleTest builds a new fixture per test, so each test has its own folder, and the scenes in
  // the test body are gone before the folder is.
  borer_test::ScratchFolder folder;
  std::string storePath() const { return folder / "prefs.db"; }
  // Passes no log sink; a test that needs the store's messages opens it with its own.
  std::unique_ptr<PreferenceStore> OpenStore() const { return SqlitePreferenceStore::Open(storePath(), nullptr); }

  static void Configure(SpineScene& x) {
    x.gm->money = 200000;
    x.gm->layerValue = 150;
    x.gm->layerValueIncrement = 25;
    x.machine->speedRate = 0.01f;
    x.machine->layerRate = 0.035f;
  }

  struct Snapshot {
    int32_t money, speedLevel, refineLevel, extractionLevel, layerValue;
    float speedRate, layerRate, accelerationRate, speedCost, refineCost, extractionCost;
    std::vector<bool> drillers;
  };
  static Snapshot Take(const SpineScene& s) {
    const MachineManager* m = s.machine;
    // Filled by position, so the values must follow the order in which Snapshot declares its
    // members.
    return {s.gm->money,          s.gm->speedLevel,       s.gm->refineLevel,
            s.gm->extractionLevel, s.gm->layerValue,      m->speedRate,
            m->layerRate,          m->accelerationRate,    s.gm->speedNextLvlCost,
            s.gm->refineNextLvlCost, s.gm->extractionNextLvlCost,
            {m->drillerLevel_1->activeSelf(), m->drillerLevel_2->activeSelf(), m->drillerLevel_3->activeSelf()}};
  }
  static void ExpectSame(const Snapshot& a, const Snapshot& b) {
    EXPECT_EQ(a.money, b.money);
    EXPECT_EQ(a.speedLevel, b.speedLevel);
    EXPECT_EQ(a.refineLevel, b.refineLevel);
    EXPECT_EQ(a.extractionLevel, b.extractionLevel);
    EXPECT_EQ(a.layerValue, b.layerValue);
    // Exactly equal: the restore repeats the purchases' float32 sums.
    EXPECT_EQ(a.speedRate, b.speedRate);
    EXPECT_EQ(a.layerRate, b.layerRate);
    EXPECT_EQ(a.accelerationRate, b.accelerationRate);
    EXPECT_EQ(a.speedCost, b.speedCost);
    EXPECT_EQ(a.refineCost, b.refineCost);
    EXPECT_EQ(a.extractionCost, b.extractionCost);
    EXPECT_EQ(a.drillers, b.drillers);
  }
};

TEST_F(GameManagerRestart, ProgressAndMachineRatesComeBack) {
  Snapshot bought;
  {
    SpineScene first(Configure, OpenStore());
    for (int i = 0; i < 6; ++i) first.gm->UpgradeSpeed();
    first.gm->UpgradeRefine();
    first.gm->UpgradeExtraction();
    first.gm->UpgradeExtraction();
    first.Frames(3);
    // The purchases cost 7139, so with this payment the 200000 ends at 194095.
    first.gm->AddMoney(1234);
    bought = Take(first);
    EXPECT_EQ(bought.speedLevel, 7);
    EXPECT_EQ(bought.layerValue, 150 + 25 * 3);
  }
  SpineScene second(Configure, OpenStore());
  ExpectSame(Take(second), bought);
  second.Frames(1);
  // The contract is drawn with the restored refine level.
  EXPECT_EQ(second.gm->activeContract.payment, 250);
  // The store still holds what was restored.
  EXPECT_EQ(second.world.preferences().GetInt("MachineSpeedLevel", -1), 7);
}

TEST_F(GameManagerRestart, RestoringTwiceAppliesTheLevelsOnce) {
  {
    SpineScene first(Configure, OpenStore());
    first.gm->UpgradeSpeed();
    first.gm->UpgradeRefine();
  }
  SpineScene second(Configure, OpenStore());
  Snapshot restored = Take(second);
  // Switching GM off and on again runs the enabling step a second time.
  second.gm->gameObject()->SetActive(false);
  second.gm->gameObject()->SetActive(true);
  ExpectSame(Take(second), restored);
}

// The player's store file may have been edited or damaged: each of the six
// keys is brought into range on load, logged once with the key, the stored
// value and the value used, and written back. None of it may overflow on the
// way (the sanitizer build fails on any signed overflow).
TEST(GameManagerStoredValues, HostileValuesLoadAsTheNearestSaneOnes) {
  constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
  constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
  struct Case {
    const char* key;
    int32_t stored;
    int32_t used;
  };
  // Maximum levels of the scene: speed 10, refine 7, extraction 10.
  std::vector<Case> cases;
  // Each level key is tried at the extremes, just outside both ends and at both ends. For speed, 0
  // becomes 1, 10 stays and 11 becomes 10.
  for (const auto& [key, max] : std::vector<std::pair<const char*, int32_t>>{
           {"MachineSpeedLevel", 10}, {"MachineRefineLevel", 7}, {"MachineExtractionLevel", 10}}) {
    for (const Case& c : {Case{key, kMin, 1}, Case{key, -3, 1}, Case{key, 0, 1}, Case{key, 1, 1},
                          Case{key, max, max}, Case{key, max + 1, max}, Case{key, kMax, max}})
      cases.push_back(c);
  }
  // These three have a lower limit and no upper one: the largest int32 is kept, while negative
  // money becomes 0 and level 0 becomes 1.
  for (const Case& c : {Case{"CurMoney", kMin, 0}, Case{"CurMoney", -1, 0}, Case{"CurMoney", 0, 0},
                        Case{"CurMoney", kMax, kMax}, Case{"CurXP", kMin, 0}, Case{"CurXP", -5, 0},
                        Case{"CurXP", kMax, kMax}, Case{"CurLevel", kMin, 1}, Case{"CurLevel", 0, 1},
                        Case{"CurLevel", kMax, kMax}})
    cases.push_back(c);

  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " stored as " + std::to_string(c.stored));
    // Declared before the scene, which is given a pointer to it, so that it is destroyed later.
    CapturingLogSink log;
    auto store = std::make_unique<MemoryPreferenceStore>();
    // One key per case; the other five come from the configuration, so one warning at most is
    // expected.
    store->SetInt(c.key, c.stored);
    // The sink has to be in place before the enabling step loads the store, or the warnings would
    // pass it by.
    SpineScene s([&](SpineScene& x) { x.world.SetLogSink(&log); }, std::move(store));

    const std::map<std::string, int32_t> fields = {
        {"CurMoney", s.gm->money},           {"CurLevel", s.gm->level},
        {"CurXP", s.gm->curXPValue()},       {"MachineSpeedLevel", s.gm->speedLevel},
        {"MachineRefineLevel", s.gm->refineLevel}, {"MachineExtractionLevel", s.gm->extractionLevel}};
    EXPECT_EQ(fields.at(c.key), c.used);
    EXPECT_EQ(s.world.preferences().GetInt(c.key, -1), c.used) << "written back";
    if (c.used != c.stored) {
      EXPECT_EQ(log.lines().size(), 1u) << ::testing::PrintToString(log.Texts());
      // The count above fails without stopping, so an empty log has to leave before its first line
      // is read; the remaining cases still run.
      if (log.lines().empty()) continue;
      const std::string& line = log.lines()[0].text;
      EXPECT_EQ(log.lines()[0].kind, LogKind::Warning);
      // For speed stored as 11 the line must hold the quoted key, 11 and "using 10".
      for (const std::string& part : {"\"" + std::string(c.key) + "\"", std::to_string(c.stored),
                                      "using " + std::to_string(c.used)})
        EXPECT_NE(line.find(part), std::string::npos) << line << " lacks " << part;
    } else {
      EXPECT_TRUE(log.lines().empty()) << ::testing::PrintToString(log.Texts());
    }

    // What is derived from the levels is what those levels give.
    EXPECT_EQ(s.gm->speedNextLvlCost, gamemath::SpeedOrExtractionPrice(s.gm->speedLevel));
    EXPECT_EQ(s.gm->refineNextLvlCost, gamemath::RefinePrice(s.gm->refineLevel));
    EXPECT_EQ(s.gm->extractionNextLvlCost, gamemath::SpeedOrExtractionPrice(s.gm->extractionLevel));
    // Each level above 1 adds 100 whichever upgrade it belongs to: refine level 7 gives 700,
    // extraction level 10 gives 1000.
    EXPECT_EQ(s.gm->layerValue, 100 + 100 * (s.gm->refineLevel - 1 + s.gm->extractionLevel - 1));
    EXPECT_TRUE(std::isfinite(s.machine->accelerationRate));

    // Loading again finds nothing to correct, and play goes on from there.
    log.Clear();
    s.gm->LoadFromPrefs();
    EXPECT_TRUE(log.lines().empty()) << ::testing::PrintToString(log.Texts());
    // With the money already at the largest int32 this payment would overflow a plain sum; wrapped
    // round, it would turn negative and fail the last check.
    s.gm->AddMoney(100);
    s.gm->UpgradeSpeed();
    s.Frames(2);
    EXPECT_GE(s.gm->money, 0);
  }
}

// Forwards to a real store and, once told to, ends the process just before
// its n-th write, as a kill would: no destructor, no commit, no close.
class DyingStore : public PreferenceStore {
 public:
  static constexpr int kDiedExit = 41;
  explicit DyingStore(std::unique_ptr<PreferenceStore> inner) : inner_(std::move(inner)) {}
  // Counts from this call on, starting at 1; with 0 the store never ends the process.
  void DieBeforeWrite(int n) { remaining_ = n; }

  void DeleteKey(const std::string& key) override {
    // Counted before forwarding, so the fatal change never reaches the real store.
    Step();
    inner_->DeleteKey(key);
  }
  void DeleteAll() override {
    Step();
    inner_->DeleteAll();
  }
  void Save() override { inner_->Save(); }
  std::vector<PreferenceEntry> Entries() const override { return inner_->Entries(); }
  bool IsPersistent() const override { return inner_->IsPersistent(); }

 protected:
  std::optional<PreferenceValue> Read(const std::string& key) const override {
    // Entries returns a list of its own, so moving a value out of it takes nothing from the store.
    for (PreferenceEntry& e : inner_->Entries())
      if (e.key == key) return std::move(e.value);
    return std::nullopt;
  }
  void Write(const std::string& key, PreferenceValue value) override {
    Step();
    // Passes the value on by the type it holds, so the file gets the same kind of entry as without
    // this wrapper.
    if (const int32_t* i = std::get_if<int32_t>(&value)) inner_->SetInt(key, *i);
    else if (const float* f = std::get_if<float>(&value)) inner_->SetFloat(key, *f);
    else inner_->SetString(key, std::get<std::string>(value));
  }
  // A batch here opens one on the real store and closes it at the end. Without this the real store
  // would see separate writes, and a death between two could leave the first in the file.
  void BatchStarted() override { innerBatch_.emplace(*inner_); }
  void BatchEnded() override { innerBatch_.reset(); }

 private:
  void Step() {
    // Armed with 2, the first change leaves 1 and the second ends the process. _exit runs no
    // destructors, so an open batch stays unfinished.
    if (remaining_ > 0 && --remaining_ == 0) ::_exit(kDiedExit);
  }
  std::unique_ptr<PreferenceStore> inner_;
  // Declared after the store so that it is destroyed first, while the store it refers to still
  // exists.
  std::optional<PreferenceStore::Batch> innerBatch_;
  int remaining_ = 0;
};

// The integer entries sorted by key, so that two stores can be compared with a plain equality;
// entries of other types are left out.
std::map<std::string, int32_t> IntEntries(const PreferenceStore& store) {
  std::map<std::string, int32_t> out;
  for (const PreferenceEntry& e : store.Entries())
    if (const int32_t* i = std::get_if<int32_t>(&e.value)) out[e.key] = *i;
  return out;
}

// A process killed at any point inside a purchase or a payment leaves its
// store file in the state from before the operation or from after it, never
// paid and not delivered. Each case dies before the first write, between the
// two writes, or not at all; the before and after states come from the same
// operation run in memory.
TEST_F(GameManagerRestart, AKillInsideAPurchaseLeavesTheStateBeforeOrAfterIt) {
  struct Case {
    const char* name;
    std::function<void(SpineScene&)> run;
  };
  const Case cases[] = {
      {"speed", [](SpineScene& s) { s.gm->UpgradeSpeed(); }},
      {"refine", [](SpineScene& s) { s.gm->UpgradeRefine(); }},
      {"extraction", [](SpineScene& s) { s.gm->UpgradeExtraction(); }},
      {"payment with experience",
       [](SpineScene& s) {
         s.gm->AddXP(30);
         s.gm->AddMoney(100);
       }},
  };
  for (const Case& c : cases) {
    // Runs the operation once without a kill, from the same configuration as the child, to learn
    // the two permitted results.
    SpineScene model(Configure);
    const std::map<std::string, int32_t> before = IntEntries(model.world.preferences());
    c.run(model);
    const std::map<std::string, int32_t> after = IntEntries(model.world.preferences());
    // With equal states the check at the end could not tell a lost operation from a finished one.
    ASSERT_NE(before, after) << c.name;

    for (int dieAt : {1, 2, 3}) {  // each operation writes two keys
      SCOPED_TRACE(std::string(c.name) + ", dying before write " + std::to_string(dieAt));
      std::filesystem::remove(storePath());
      // SQLite keeps recent changes in these side files; left over from the last run they do not
      // belong to the new database. Removing a file that is not there is no error.
      std::filesystem::remove(storePath() + "-wal");
      std::filesystem::remove(storePath() + "-shm");
      pid_t child = ::fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        // The child opens the store itself, since an SQLite connection must not be carried across
        // a fork.
        auto owned = std::make_unique<DyingStore>(OpenStore());
        DyingStore* store = owned.get();
        SpineScene s(Configure, std::move(owned));
        // Armed after the scene is built, as the enabling step writes six keys of its own that
        // must not count.
        store->DieBeforeWrite(dieAt);
        // The child leaves through _exit in either case, so it never returns into the test runner
        // it was copied from.
        c.run(s);
        ::_exit(0);
      }
      int status = 0;
      ASSERT_EQ(::waitpid(child, &status, 0), child);
      ASSERT_TRUE(WIFEXITED(status));
      const bool died = WEXITSTATUS(status) == DyingStore::kDiedExit;
      ASSERT_TRUE(died || WEXITSTATUS(status) == 0) << "exit status " << WEXITSTATUS(status);
      EXPECT_EQ(died, dieAt <= 2) << "the operation writes two keys";
      // For speed, a death before write 2 comes when the money of 199900 is written and the level
      // is not; the reopened file must show 200000 and level 1.
      EXPECT_EQ(IntEntries(*OpenStore()), died ? before : after);
    }
  }
}

// A purchase whose level cannot be written (a trigger refuses it, as a full
// disk would) is not saved at all; the next save writes money and level
// together, so the file never holds the payment without the level.
TEST_F(GameManagerRestart, APurchaseThatCannotBeSavedWholeIsSavedWholeLater) {
  CapturingLogSink log;
  SpineScene s(Configure, SqlitePreferenceStore::Open(storePath(), &log));
  // A second connection to the same file, through which the test changes the database under the
  // running scene.
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(storePath().c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other,
                         "CREATE TRIGGER refuse BEFORE INSERT ON preferences WHEN NEW.key = 'MachineRefineLevel' "
                         "BEGIN SELECT RAISE(ABORT, 'disk full'); END",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  s.gm->UpgradeRefine();
  EXPECT_EQ(s.gm->refineLevel, 2) << "the purchase holds for this run";
  EXPECT_EQ(s.gm->money, 200000 - 4000);
  EXPECT_TRUE(log.Contains(LogKind::Error, "MachineRefineLevel")) << ::testing::PrintToString(log.Texts());
  {
    // A store opened anew reads what has reached the file, not what the scene holds in memory. The
    // block closes it before the trigger is dropped.
    auto onDisk = OpenStore();
    EXPECT_EQ(onDisk->GetInt("CurMoney"), 200000) << "paid on disk without the level";
    EXPECT_EQ(onDisk->GetInt("MachineRefineLevel"), 1);
  }
  ASSERT_EQ(sqlite3_exec(other, "DROP TRIGGER refuse", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(other);
  // The payment changes money alone, but the save also finds the refine level still different from
  // the stored one and writes both: 196100 and level 2.
  s.gm->AddMoney(100);
  auto onDisk = OpenStore();
  EXPECT_EQ(onDisk->GetInt("CurMoney"), 200000 - 4000 + 100);
  EXPECT_EQ(onDisk->GetInt("MachineRefineLevel"), 2);
}

TEST_F(GameManagerRestart, AFreshFolderStartsFromTheConfiguration) {
  SpineScene s(Configure, OpenStore());
  EXPECT_EQ(s.gm->money, 200000);
  EXPECT_EQ(s.gm->speedLevel, 1);
  EXPECT_EQ(s.gm->layerValue, 150);
  EXPECT_EQ(s.machine->speedRate, 0.01f);
  EXPECT_EQ(s.machine->layerRate, 0.035f);
  EXPECT_EQ(s.machine->accelerationRate, 0.0f);
  EXPECT_FALSE(s.machine->drillerLevel_1->activeSelf());
  // Enabling has already stored the starting state, without a purchase or a frame.
  for (const std::string& key : kSixKeys) EXPECT_TRUE(s.world.preferences().HasKey(key)) << key;
  EXPECT_EQ(s.world.preferences().GetInt("CurMoney", -1), 200000);
}

}  // namespace
