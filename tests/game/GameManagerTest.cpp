// The game state: upgrades and their prices, money, the coin pop-up, the six
// preference keys and progress kept across a restart.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/preferences.h"
#include "platform/rendering.h"
#include "tests/game/SpineScene.h"
#include "tests/platform/scratch_folder.h"

using namespace platform;
using spine_test::SpineScene;

namespace {

// The order counts: SavingWritesOnlyTheKeysThatChanged compares this list, element by element,
// with the writes a fresh store records.
const std::vector<std::string> kSixKeys = {"CurMoney",          "CurLevel",           "CurXP",
                                           "MachineSpeedLevel", "MachineRefineLevel", "MachineExtractionLevel"};

TEST(GameManagerStart, EnablingPricesTheUpgradesAndStartingDrawsTheContract) {
  // Building the scene runs the enabling step but no frame: prices and references are set while
  // the machine still stands. Start runs in the first frame, so the two stages can be checked
  // apart.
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
  // 125 is 1.25 km at 100 per km and refine level 1; paying for the rounded 1.2 km would give 120.
  EXPECT_EQ(s.gm->activeContract.payment, 125);
  EXPECT_EQ(s.machine->activeContract.kmToDig, 1.2f);
  EXPECT_EQ(s.machine->activeContract.payment, 125);
  EXPECT_TRUE(s.machine->machineOn);
}

TEST(GameManagerStart, ContractPaymentMultipliesByTheRefineLevel) {
  SpineScene s([](SpineScene& x) {
    x.gm->minDigSize = 0.35f;
    x.gm->minSizeMultiply = 1.0f;
    x.gm->bonusValuePeerKm = 1000;
    x.gm->refineLevel = 3;
  });
  s.Frames(1);
  // 0.35f is stored slightly below 0.35, so one decimal gives 0.3, not 0.4. Paying for that
  // rounded length would give about 900 instead of about 1050, and leaving out the refine level
  // about 350.
  EXPECT_EQ(s.gm->activeContract.kmToDig, 0.3f);
  // 0.35f × 1000 × 3 in float32 is just below 1050.
  EXPECT_EQ(s.gm->activeContract.payment, static_cast<int32_t>(0.35f * 1000.0f * 3.0f));
}

// One upgrade described through member pointers, so a single test body can run all three. The
// price is the one asked at level 1.
struct UpgradeCase {
  const char* name;
  void (GameManager::*upgrade)();
  int32_t GameManager::*level;
  int32_t price;
};

const UpgradeCase kUpgrades[] = {
    {"speed", &GameManager::UpgradeSpeed, &GameManager::speedLevel, 100},
    {"refine", &GameManager::UpgradeRefine, &GameManager::refineLevel, 4000},
    {"extraction", &GameManager::UpgradeExtraction, &GameManager::extractionLevel, 100},
};

TEST(GameManagerUpgrades, ExactPriceBuysAndOneLessBuysNothing) {
  for (const UpgradeCase& c : kUpgrades) {
    for (int32_t shortBy : {0, 1}) {
      SCOPED_TRACE(std::string(c.name) + (shortBy ? " one below" : " exact"));
      SpineScene s([&](SpineScene& x) { x.gm->money = c.price - shortBy; });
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

TEST(GameManagerUpgrades, SpeedRaisesTheMachineRatesAndThePrice) {
  SpineScene s([](SpineScene& x) { x.gm->money = 100000; });
  // The state expected after each purchase. Acceleration grows by the level just reached: 2 at
  // level 2, 2 + 3 = 5 at level 3, 5 + 4 = 9 at level 4.
  const struct {
    float speedPrice;
    float acceleration;
  } after[] = {{200, 2}, {400, 5}, {500, 9}, {800, 14}, {839, 20}, {881, 27}, {926, 35}};
  // The expected rates are summed step by step in float32, as start + 7 × 0.02f could differ in
  // the last bits and the comparison is exact.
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
  // Seven purchases cost 3720 and leave 96280; the price of 926 shown after the last one is not
  // paid.
  EXPECT_EQ(s.gm->money, 100000 - (100 + 200 + 400 + 500 + 800 + 839 + 881));
}

TEST(GameManagerUpgrades, RefineAndExtractionRaiseThePayAndExtractionAddsDrillerParts) {
  SpineScene s([](SpineScene& x) { x.gm->money = 1000000; });
  s.gm->UpgradeRefine();
  EXPECT_EQ(s.gm->layerValue, 200);
  EXPECT_EQ(s.gm->refineNextLvlCost, 8000.0f);
  s.gm->UpgradeRefine();
  EXPECT_EQ(s.gm->refineNextLvlCost, 9600.0f);

  MachineManager* m = s.machine;
  // Parts add up and none is taken away: level 2 shows the first, level 4 shows three, and level 5
  // has nothing more to add.
  const std::vector<std::vector<bool>> parts = {
      {true, false, false}, {true, true, false}, {true, true, true}, {true, true, true}};
  for (size_t i = 0; i < parts.size(); ++i) {
    s.gm->UpgradeExtraction();  // to levels 2, 3, 4, 5
    std::vector<bool> on = {m->drillerLevel_1->activeSelf(), m->drillerLevel_2->activeSelf(),
                            m->drillerLevel_3->activeSelf()};
    EXPECT_EQ(on, parts[i]) << "extraction level " << s.gm->extractionLevel;
    EXPECT_EQ(s.gm->layerValue, 300 + 100 * static_cast<int32_t>(i + 1));
  }
}

TEST(GameManagerPreferences, SavingWritesOnlyTheKeysThatChanged) {
  auto owned = std::make_unique<spine_test::RecordingStore>();
  spine_test::RecordingStore* store = owned.get();
  SpineScene s({}, std::move(owned));
  // Enabling on a fresh store writes all six, once each, in order.
  EXPECT_EQ(store->writes, kSixKeys);
  EXPECT_EQ(store->GetInt("CurMoney", -1), 1000);
  EXPECT_EQ(store->GetInt("MachineSpeedLevel", -1), 1);

  store->writes.clear();
  s.gm->SaveToPrefs();
  EXPECT_TRUE(store->writes.empty());

  s.gm->AddMoney(100);
  EXPECT_EQ(store->writes, std::vector<std::string>{"CurMoney"});
  EXPECT_EQ(store->GetInt("CurMoney", -1), 1100);

  store->writes.clear();
  s.gm->UpgradeSpeed();
  // The purchase brings money from 1100 back to 1000. It is written all the same, as the
  // comparison is with the value last stored, not with the one at the start.
  EXPECT_EQ(store->writes, (std::vector<std::string>{"CurMoney", "MachineSpeedLevel"}));
}

TEST(GameManagerPreferences, AKeyOfAnotherTypeIsReplacedNotRead) {
  auto owned = std::make_unique<MemoryPreferenceStore>();
  owned->SetFloat("CurMoney", 5.5f);
  MemoryPreferenceStore* store = owned.get();
  SpineScene s({}, std::move(owned));
  // The money stays at the configured 1000 rather than becoming 5, and the first save turns the
  // entry into an integer.
  EXPECT_EQ(s.gm->money, 1000);
  EXPECT_EQ(store->GetInt("CurMoney", -1), 1000);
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
  // Each payment changes the text, but the hiding is due 2 s after the first one. The last payment
  // therefore shows for 1 s, from 1 s to 2 s.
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
  s.gm->AddXP(40);
  EXPECT_TRUE(s.hud->nextLevelBtn->activeSelf());
  EXPECT_FALSE(s.hud->curLevelInfo->activeSelf());
  auto info = s.gm->GetLevelInfo();
  // Still level 1: full experience offers the button but does not raise the level by itself.
  EXPECT_EQ(info[0], 1);
  EXPECT_EQ(info[1], 100);
  EXPECT_EQ(info[2], 100);
}

// Progress across a restart: a second world opens the same store file.
class GameManagerRestart : public ::testing::Test {
 protected:
  borer_test::ScratchFolder folder;
  std::string storePath() const { return folder / "prefs.db"; }
  std::unique_ptr<PreferenceStore> OpenStore() const { return SqlitePreferenceStore::Open(storePath(), nullptr); }

  // Both runs get the same configuration, as a restarted program would, so whatever differs from
  // it in the second run came from the store. The money covers the purchases below.
  static void Configure(SpineScene& x) {
    x.gm->money = 200000;
    x.gm->layerValue = 150;
    x.gm->layerValueIncrement = 25;
    x.machine->speedRate = 0.01f;
    x.machine->layerRate = 0.035f;
  }

  // Of these the store keeps the money and the three levels; rates, prices, pay and driller parts
  // have to be worked out again from the levels.
  struct Snapshot {
    int32_t money, speedLevel, refineLevel, extractionLevel, layerValue;
    float speedRate, layerRate, accelerationRate, speedCost, refineCost, extractionCost;
    std::vector<bool> drillers;
  };
  static Snapshot Take(const SpineScene& s) {
    const MachineManager* m = s.machine;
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
    // The block destroys the first scene and its store before the second one opens the same file.
    SpineScene first(Configure, OpenStore());
    for (int i = 0; i < 6; ++i) first.gm->UpgradeSpeed();
    first.gm->UpgradeRefine();
    first.gm->UpgradeExtraction();
    first.gm->UpgradeExtraction();
    first.Frames(3);
    first.gm->AddMoney(1234);
    bought = Take(first);
    EXPECT_EQ(bought.speedLevel, 7);
    EXPECT_EQ(bought.layerValue, 150 + 25 * 3);
  }
  SpineScene second(Configure, OpenStore());
  // Compared before a frame runs: the enabling step alone has to bring everything back.
  ExpectSame(Take(second), bought);
  // Start draws a contract of 1.25 km at 100 per km × refine level 2, so 250.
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
  // Speed level 2 makes the rate 0.01 + 0.02 = 0.03 and refine level 2 the pay 150 + 25 = 175.
  // Adding the levels again on the second enabling would give 0.05 and 200.
  Snapshot restored = Take(second);
  // Switching GM off and on again runs the enabling step a second time.
  second.gm->gameObject()->SetActive(false);
  second.gm->gameObject()->SetActive(true);
  ExpectSame(Take(second), restored);
}

TEST_F(GameManagerRestart, AFreshFolderStartsFromTheConfiguration) {
  // With no entries to restore, the configured values stand, and level 1 adds nothing to rates or
  // pay.
  SpineScene s(Configure, OpenStore());
  EXPECT_EQ(s.gm->money, 200000);
  EXPECT_EQ(s.gm->speedLevel, 1);
  EXPECT_EQ(s.gm->layerValue, 150);
  EXPECT_EQ(s.machine->speedRate, 0.01f);
  EXPECT_EQ(s.machine->layerRate, 0.035f);
  EXPECT_EQ(s.machine->accelerationRate, 0.0f);
  EXPECT_FALSE(s.machine->drillerLevel_1->activeSelf());
  for (const std::string& key : kSixKeys) EXPECT_TRUE(s.world.preferences().HasKey(key)) << key;
  EXPECT_EQ(s.world.preferences().GetInt("CurMoney", -1), 200000);
}

}  // namespace
