// The level component: experience needed past the table, the bar, the
// level-up button, the reward labels and configuration errors.
#include "game/economy/Level.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "game/economy/Console.h"
#include "platform/Log.h"
#include "platform/Preferences.h"

using namespace platform;

namespace {

// A Level with a bar, one label of each kind, a level-up button and one
// experience object, started with the stored level and experience given.
struct LevelScene {
  World world;
  CapturingLogSink log;
  Level* lv = nullptr;
  RectTransform* bar = nullptr;
  Text* label = nullptr;
  TextMesh* reward = nullptr;
  GameObject* button = nullptr;
  GameObject* expObj = nullptr;

  // The stored level and experience go into the preferences before the first step, so the
  // component finds them when it starts. The build scope lives until the constructor returns,
  // which means every field is assigned while it is still open. The two vectors are passed on
  // unchecked, and the configuration tests use that to build mismatched tables.
  LevelScene(std::vector<float> needed, std::vector<int32_t> rewards, int32_t storedLevel = 0,
             float storedExp = 0) {
    world.SetLogSink(&log);
    world.preferences().SetInt("level", storedLevel);
    world.preferences().SetFloat("currentExperience", storedExp);
    World::BuildScope scope(world);
    GameObject* obj = world.CreateObject("Level");
    lv = obj->AddComponent<Level>();
    bar = world.CreateObject("Bar")->AddComponent<RectTransform>();
    label = world.CreateObject("LevelLabel")->AddComponent<Text>();
    reward = world.CreateObject("Reward")->AddComponent<TextMesh>();
    button = world.CreateObject("LevelUp");
    expObj = world.CreateObject("Exp");
    lv->experienceNeeded = std::move(needed);
    lv->rewardLevel = std::move(rewards);
    lv->scale = bar;
    lv->levelText = {label};
    lv->rewardLevelText = {reward};
    lv->levelUpButton = button;
    lv->levelExperienceObjs = {expObj};
  }
  // Must come before any check of computed state such as levelExp or the bar; only the Validate
  // test does without it.
  void Start() { world.Step(1.0f / 60); }
  // Each helper checks both objects, so if both were active or both inactive, levelUpShown and
  // experienceShown would both be false. One is therefore not simply the negation of the other.
  bool levelUpShown() const { return button->activeSelf() && !expObj->activeSelf(); }
  bool experienceShown() const { return !button->activeSelf() && expObj->activeSelf(); }
};

// With 25 entries the last index is 24, so level 25 is the first one past the table. Only the last
// entry feeds the growth; the 10s before it are filler.
std::vector<float> Table25(float last) {
  std::vector<float> t(25, 10.0f);
  t.back() = last;
  return t;
}

}  // namespace

TEST(LevelExperience, NeededPerLevelFollowsTheTableThenGrows) {
  struct Case {
    const char* what;
    std::vector<float> table;
    int32_t level;
    float needed;
  };
  // Past the table each level multiplies the last entry by 1.2 (float32
  // products), and by 1.15 once the step index passes 24.
  const float e = 1000.0f;
  // The expected products keep their parentheses because the comparison below is exact and float32
  // rounds after each multiplication. With 25 entries, level 25 takes one factor of 1.2 and level
  // 26 adds the first factor of 1.15.
  const std::vector<Case> cases = {
      {"first entry", {100, 200, 300}, 0, 100.0f},
      {"last entry", {100, 200, 300}, 2, 300.0f},
      {"one past the table", {100, 200, 300}, 3, 300.0f * 1.2f},
      {"two past the table", {100, 200, 300}, 4, (300.0f * 1.2f) * 1.2f},
      {"25 entries, step 24 still 1.2", Table25(e), 25, e * 1.2f},
      {"25 entries, step 25 is 1.15", Table25(e), 26, (e * 1.2f) * 1.15f},
      {"25 entries, step 26 is 1.15", Table25(e), 27, ((e * 1.2f) * 1.15f) * 1.15f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // One reward per table entry, since fewer rewards than entries counts as a configuration
    // error.
    std::vector<int32_t> rewards(c.table.size(), 1);
    LevelScene s(c.table, rewards, c.level);
    s.Start();
    EXPECT_EQ(s.lv->level, c.level);
    EXPECT_EQ(s.lv->levelExp, c.needed);
  }
  // The two factors really differ at the switch: 1.2 twice is not it.
  EXPECT_NE((e * 1.2f) * 1.15f, (e * 1.2f) * 1.2f);
}

TEST(LevelExperience, FourthLevelPastASmallTableNeedsJustOver432) {
  // Level 3 needs 300 × 1.2 = 360 and level 4 needs 360 × 1.2, so the stored 432 sits right at the
  // decimal result. Rounding alone decides which object is shown.
  LevelScene s({100, 200, 300}, {1, 2, 3}, 4, 432.0f);
  s.Start();
  EXPECT_GT(s.lv->levelExp, 432.0f) << "360 × 1.2 in float32 is just above 432";
  EXPECT_TRUE(s.experienceShown()) << "432 experience is not yet enough";
}

TEST(LevelExperience, HugeStoredLevelEndsAtInfinityInsteadOfSpinning) {
  // Growing from 100, the need overflows float32 after roughly 600 steps, and further factors
  // leave infinity unchanged. The remaining two billion levels need no work, and no finite
  // experience reaches the need.
  LevelScene s({100}, {1}, std::numeric_limits<int32_t>::max());
  s.Start();
  EXPECT_TRUE(std::isinf(s.lv->levelExp));
  EXPECT_TRUE(s.experienceShown());
}

TEST(LevelExperience, NegativeStoredLevelReadsTheFirstEntry) {
  // A level of -3 used directly as an index would read before the start of the table.
  LevelScene s({100, 200}, {1, 2}, -3);
  s.Start();
  EXPECT_EQ(s.lv->levelExp, 100.0f);
}

TEST(LevelBar, WidthFollowsExperienceAndStopsAtFullWidth) {
  struct Case {
    float experience;
    float width;
  };
  // The width is 260 × experience / need, capped at 260. With a need of 100, 50 gives 130, while
  // 250 would give 650 and stays at 260. The label remains at level 0 even then, because surplus
  // experience does not raise the level by itself.
  const std::vector<Case> cases = {{0, 0}, {50, 130}, {100, 260}, {250, 260}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.experience);
    LevelScene s({100, 200}, {5, 6}, 0, c.experience);
    s.Start();
    EXPECT_FLOAT_EQ(s.bar->sizeDelta.x, c.width);
    EXPECT_FLOAT_EQ(s.bar->sizeDelta.y, 63.0f);
    EXPECT_EQ(s.label->text, "LEVEL 0");
  }
}

TEST(LevelExperience, AddingExactlyTheNeedShowsTheLevelUpButton) {
  struct Case {
    float added;
    bool levelUp;
  };
  // The limit is inclusive: 99 of 100 is too little, 100 is enough. At 150 the surplus is stored
  // in full, not cut down to the need.
  for (const Case& c : std::vector<Case>{{99, false}, {100, true}, {150, true}}) {
    SCOPED_TRACE(c.added);
    LevelScene s({100, 200}, {5, 6});
    s.Start();
    ASSERT_TRUE(s.experienceShown());
    s.lv->addExperience(c.added);
    EXPECT_EQ(s.levelUpShown(), c.levelUp);
    EXPECT_EQ(s.experienceShown(), !c.levelUp);
    EXPECT_EQ(s.world.preferences().GetFloat("currentExperience", -1), c.added);
  }
}

TEST(LevelUp, RewardIsShownStoredAndExperienceRestarts) {
  struct Case {
    const char* what;
    std::vector<float> table;
    std::vector<int32_t> rewards;
    int32_t level;
    float reward;
    const char* text;
  };
  // The reward is indexed by the level being completed, not the new one: from level 0 it is the
  // first entry, 50. Past the table, level 3 needs 300 × 1.2 = 360, and a fifth of that is 72.
  const std::vector<Case> cases = {
      {"within the table", {100, 200}, {50, 70}, 0, 50.0f, "+$50.00"},
      {"millions", {100, 200}, {1, 2500000}, 1, 2500000.0f, "+$2.5M"},
      {"thousands read like the HUD", {100, 200}, {1234, 1}, 0, 1234.0f, "+$1,234"},
      // Past the table: a fifth of what the completed level needed (300 × 1.2).
      {"past the table", {100, 200, 300}, {1, 2, 3}, 3, (300.0f * 1.2f) * 0.2f, "+$72.00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LevelScene s(c.table, c.rewards, c.level, 30.0f);
    s.Start();
    // The scene starts with 30 experience, below the need in every row, yet the level still rises:
    // levelUp does not compare experience with the need. Starting above zero also makes the reset
    // to 0 visible.
    s.lv->levelUp();
    EXPECT_EQ(s.lv->currentReward, c.reward);
    EXPECT_EQ(s.reward->text, c.text);
    EXPECT_EQ(s.lv->level, c.level + 1);
    EXPECT_EQ(s.lv->currentExp, 0.0f);
    EXPECT_EQ(s.world.preferences().GetInt("level", -1), c.level + 1);
    EXPECT_EQ(s.world.preferences().GetFloat("currentExperience", -1), 0.0f);
    EXPECT_EQ(s.label->text, "LEVEL " + std::to_string(c.level + 1));
  }
}

TEST(LevelUp, ConsolePathLeavesTheRewardLabels) {
  LevelScene s({100, 200}, {50, 70});
  s.Start();
  // A text that is already there reveals both an overwrite and a clearing of the label.
  s.reward->text = "earlier";
  s.lv->levelUpConsole();
  EXPECT_EQ(s.lv->level, 1);
  EXPECT_EQ(s.lv->currentReward, 50.0f) << "computed even though not shown";
  EXPECT_EQ(s.reward->text, "earlier");
  EXPECT_EQ(s.world.preferences().GetInt("level", -1), 1);
}

TEST(LevelConfiguration, ValidateNamesWhatIsWrong) {
  struct Case {
    std::vector<float> table;
    std::vector<int32_t> rewards;
    const char* fragment;  // empty: valid
  };
  const std::vector<Case> cases = {
      {{}, {}, "experienceNeeded is empty"},
      {{}, {5}, "experienceNeeded is empty"},
      {{100, 200}, {5}, "rewardLevel has 1 entries but experienceNeeded has 2"},
      {{100, 200}, {5, 6}, ""},
      {{100}, {5, 6, 7}, ""},
  };
  // No Start here: Validate works from the configured fields alone. More rewards than table
  // entries pass, as in the last case; fewer do not.
  for (const Case& c : cases) {
    LevelScene s(c.table, c.rewards);
    const std::string error = s.lv->Validate();
    // An empty fragment needs its own comparison, because find("") succeeds in any string and
    // would let an unexpected error through.
    if (*c.fragment == 0)
      EXPECT_EQ(error, "");
    else
      EXPECT_NE(error.find(c.fragment), std::string::npos) << error;
  }
}

TEST(LevelConfiguration, MisconfiguredLevelLogsOnceAndChangesNothing) {
  struct Case {
    std::vector<float> table;
    std::vector<int32_t> rewards;
  };
  // Stored level 1 differs from the default of 0, so a reset would show as well as a rise. The
  // step and the four calls after it must together leave a single error line.
  for (const Case& c : std::vector<Case>{{{}, {}}, {{100, 200}, {5}}}) {
    LevelScene s(c.table, c.rewards, 1);
    s.Start();
    s.lv->addExperience(500);
    s.lv->levelUp();
    s.lv->levelUpConsole();
    s.lv->checkLevelUpTip();
    EXPECT_EQ(s.lv->level, 1);
    EXPECT_EQ(s.world.preferences().GetInt("level", -1), 1);
    EXPECT_EQ(s.reward->text, "");
    int errors = 0;
    for (const auto& line : s.log.lines()) errors += line.kind == LogKind::Error;
    EXPECT_EQ(errors, 1) << "one report, not one per call";
  }
}

TEST(LevelInstance, FindsTheScenesLevelAndServesTheConsole) {
  LevelScene s({100, 200}, {50, 70});
  // The console is given no pointer to the Level, so its level-up has to find the component
  // through the scene.
  Console* console = s.world.CreateObject("Console")->AddComponent<Console>();
  s.Start();
  ASSERT_EQ(Level::Instance(), s.lv);
  console->levelUp();
  EXPECT_EQ(s.lv->level, 1);
  EXPECT_EQ(s.reward->text, "") << "the console's level-up shows no reward";
}

TEST(LevelInstance, NoneWithoutALevelAndNewOneAfterTheOldIsGone) {
  {
    LevelScene s({100}, {1});
    s.Start();
    ASSERT_EQ(Level::Instance(), s.lv);
  }
  // The first scene is destroyed at the end of the block above. An instance pointer kept beyond
  // that would dangle, so the lookup must give null in a world that has no Level.
  World world;
  EXPECT_EQ(Level::Instance(), nullptr);
  Console* console = world.CreateObject("Console")->AddComponent<Console>();
  world.Step(1.0f / 60);
  console->levelUp();  // no Level in the scene: nothing happens
}
