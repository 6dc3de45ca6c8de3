// The HUD: money texts, the one-second money counter, the level panel, the
// upgrade buttons' rule and the camera step.
#include "game/economy/CanvasManager.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "game/economy/GameManager.h"
#include "game/economy/GameMath.h"
#include "game/economy/NumberFormat.h"
#include "platform/Paths.h"
#include "platform/Preferences.h"
#include "platform/Ui.h"

using namespace platform;

namespace {

// Step length for tests that advance the world themselves; 60 such steps make one second, which
// the frame counts below rely on.
constexpr float kFrame = 1.0f / 60;

// One upgrade button as the test sees it. The pointers are borrowed from the scene's world and
// hold only while that HudScene lives.
struct UpgradeButton {
  GameObject* object;
  Button* button;
  Text* level;
  Text* cost;
};

// Starting state of a scene. With the defaults the speed and extraction buttons are on, since 1000
// is above their price of 100, and refine is off, since it costs 4000.
struct HudConfig {
  int32_t money = 1000;
  int32_t level = 1;
  // Indexed speed, refine, extraction. maxLevels, the scene's buttons and the upgrade numbers in
  // the tests use the same order, so a change here has to be made in each of them.
  int32_t levels[3] = {1, 1, 1};
  int32_t maxLevels[3] = {5, 5, 5};
  bool canvasFirst = false;  // HUD created (and so enabled) before the game state
};

// "GM" with a GameManager and "Canvas" with a fully wired CanvasManager, in
// one build scope as a scene builder makes them.
struct HudScene {
  // Declared first and so destroyed last; the raw pointers below point at objects this world made.
  World world;
  GameManager* gm = nullptr;
  CanvasManager* hud = nullptr;
  Text* levelLabel = nullptr;
  Image* levelBar = nullptr;
  Text* moneyLabel = nullptr;
  GameObject* nextLevelBtn = nullptr;
  GameObject* curLevelInfo = nullptr;
  std::vector<UpgradeButton> buttons;
  SplinePath* cameraPath = nullptr;

  explicit HudScene(HudConfig c = HudConfig()) {
    // The scope stays open until the constructor returns, so the fields and references set below
    // are in place by then. Tests read labels and buttons straight after construction, without
    // stepping a frame.
    World::BuildScope scope(world);
    GameObject* canvas = nullptr;
    // Only the creation order of the two objects changes with canvasFirst; the components are
    // added in the same order either way.
    if (c.canvasFirst) canvas = world.CreateObject("Canvas");
    GameObject* gmObject = world.CreateObject("GM");
    if (!canvas) canvas = world.CreateObject("Canvas");

    gm = gmObject->AddComponent<GameManager>();
    gm->money = c.money;
    gm->level = c.level;
    gm->speedLevel = c.levels[0];
    gm->refineLevel = c.levels[1];
    gm->extractionLevel = c.levels[2];
    gm->maxSpeedLevel = c.maxLevels[0];
    gm->maxRefineLevel = c.maxLevels[1];
    gm->maxExtractionLevel = c.maxLevels[2];

    hud = canvas->AddComponent<CanvasManager>();
    Transform* root = &canvas->transform();
    levelLabel = world.CreateObject("Level", root)->AddComponent<Text>();
    levelBar = world.CreateObject("LevelBar", root)->AddComponent<Image>();
    moneyLabel = world.CreateObject("Money", root)->AddComponent<Text>();
    nextLevelBtn = world.CreateObject("NextLevel", root);
    curLevelInfo = world.CreateObject("LevelInfo", root);
    hud->level = levelLabel;
    hud->levelBar = levelBar;
    hud->money = moneyLabel;
    hud->nextLevelBtn = nextLevelBtn;
    hud->curLevelInfo = curLevelInfo;
    for (const char* name : {"Speed", "Refine", "Extraction"}) {
      GameObject* b = world.CreateObject(name, root);
      UpgradeButton u{b, b->AddComponent<Button>(), nullptr, nullptr};
      u.level = world.CreateObject("Level", &b->transform())->AddComponent<Text>();
      u.cost = world.CreateObject("Cost", &b->transform())->AddComponent<Text>();
      buttons.push_back(u);
    }
    // The HUD receives just the button objects and has to reach the Button and its two texts
    // through them, so the children built above are part of the setup and not decoration.
    hud->button1 = buttons[0].object;
    hud->button2 = buttons[1].object;
    hud->button3 = buttons[2].object;

    GameObject* path = world.CreateObject("CameraPath");
    cameraPath = path->AddComponent<SplinePath>();
    cameraPath->anchors = {{0, 0, 0}, {0, 0, 10}};
    // The follower starts at fraction 0.2, the value firstFraction() reports until a camera step
    // moves it.
    cameraPath->AddFollower(&world.CreateObject("Main Camera")->transform(), 0.2f);
    hud->cameraSpline = cameraPath;
    // Half a second is 30 frames at 60 per second; the camera tests choose their frame counts
    // around that.
    hud->cameraMoveDuration = 0.5f;
    hud->cameraMoveSize = 0.1f;
  }

  std::string money() const { return moneyLabel->text; }
  bool interactable(int i) const { return buttons[static_cast<size_t>(i)].button->interactable; }
};

// The label's amount (the counter's texts stay below 10,000 in these tests).
int LabelAmount(const std::string& text) {
  // Drops the thousands commas, so "1,100" becomes 1100. A compact text would be misread without
  // an error: "12.3K" parses as 12, because stoi stops at the first character that is not a digit.
  std::string digits;
  for (char ch : text)
    if (ch != ',') digits += ch;
  return std::stoi(digits);
}

}  // namespace

TEST(HudMoneyText, DisplayCoinsUsesTheCompactFormat) {
  HudScene s;
  struct Case {
    float amount;
    const char* text;
  };
  // Compact amounts are cut and not rounded: 999999 gives "999K", not "1M", and 12345 gives
  // "12.3K". Below 10,000 the amount is written in full with a comma, and 2e9 shows no empty
  // decimals.
  for (const Case& c : std::vector<Case>{
           {999, "999"}, {1234, "1,234"}, {12345, "12.3K"}, {999999, "999K"}, {1234567, "1.23M"}, {2e9f, "2B"}}) {
    EXPECT_EQ(s.hud->DisplayCoins(c.amount), c.text);
  }
  // Still the starting money after the calls above, so DisplayCoins returns its text without
  // writing it to the label.
  EXPECT_EQ(s.money(), "1,000") << "the game state filled the label when enabled";
}

TEST(HudMoneyCounter, PaymentCountsUpForAboutOneSecondAndEndsOnTheNewAmount) {
  HudScene s;
  s.world.Step(kFrame);
  s.gm->AddMoney(100);
  EXPECT_EQ(s.money(), "1,000") << "the first step runs at once, from the old amount";
  std::vector<int> shown;
  int frames = 0;
  // The limit of 200 frames ends the loop if the counter stalls, so the test fails instead of
  // hanging.
  while (s.money() != "1,100" && frames < 200) {
    s.world.Step(kFrame);
    ++frames;
    shown.push_back(LabelAmount(s.money()));
  }
  EXPECT_EQ(s.money(), "1,100");
  // Two frames of slack either way, because a sum of float steps of 1/60 may reach one second
  // slightly early or late.
  EXPECT_GE(frames, 58);
  EXPECT_LE(frames, 62) << "about one second at 60 frames per second";
  for (size_t i = 1; i < shown.size(); ++i) EXPECT_LE(shown[i - 1], shown[i]) << "counts up, never back";
  ASSERT_GT(shown.size(), 30u);
  // Index 29 is the text after the 30th frame, half a second in, so an even count from 1,000 to
  // 1,100 stands near 1,050.
  EXPECT_GT(shown[29], 1040);
  EXPECT_LT(shown[29], 1060) << "half way after half a second";
  // A further second shows that the counter has stopped and does not run past the amount.
  s.world.RunFrames(60);
  EXPECT_EQ(s.money(), "1,100");
}

TEST(HudMoneyCounter, UpgradeShowsTheNewAmountThenCountsDownFromTheOld) {
  HudScene s;  // speed price 100 at level 1
  s.world.Step(kFrame);
  // The price is taken from the money at once, 1000 - 100 = 900; only the label takes time to
  // follow.
  s.gm->UpgradeSpeed();
  ASSERT_EQ(s.gm->money, 900);
  EXPECT_EQ(s.money(), "900") << "UpdateUI wrote the new amount after the counter's first step";
  int frames = 0;
  // Allows up to three frames for the counter to overwrite the "900" that UpdateUI left in the
  // label.
  while (s.money() == "900" && frames < 3) {
    s.world.Step(kFrame);
    ++frames;
  }
  const int first = LabelAmount(s.money());
  // Counting down 100 in 60 frames loses about 1.7 per frame, so even after three frames the label
  // is near 995; a value close to 900 would mean the count did not restart from the old amount.
  EXPECT_GT(first, 980) << "the counter starts again from the old amount";
  EXPECT_LE(first, 1000);
  int previous = first;
  // 70 frames outlast the one-second count, so the last text has to be the final amount.
  for (int i = 0; i < 70; ++i) {
    s.world.Step(kFrame);
    const int now = LabelAmount(s.money());
    EXPECT_LE(now, previous);
    previous = now;
  }
  EXPECT_EQ(s.money(), "900");
}

TEST(HudMoneyCounter, CounterOwnedByTheGameStateSurvivesTheHudGoing) {
  HudScene s;
  s.world.Step(kFrame);
  s.gm->AddMoney(100);
  s.world.RunFrames(5);
  // Five frames into a count of about 60, so the counter still has most of its steps to run when
  // the label disappears.
  s.world.Destroy(s.hud->gameObject());
  s.world.RunFrames(90);  // the counter's later steps find the HUD gone and end
  // The money is the game state's own value and does not depend on the counter finishing.
  EXPECT_EQ(s.gm->money, 1100);
}

// A button needs money strictly above the price and a level strictly below the maximum. With 100
// in hand and a price of 100 it is off, with 101 it is on; a maximum of 0 keeps it off because
// level 1 is already past it.
TEST(HudButtons, EnabledOnlyBelowTheMoneyAndTheMaximumLevel) {
  struct Case {
    const char* what;
    int32_t money;
    int32_t levels[3];
    int32_t maxLevels[3];
    bool enabled[3];  // speed, refine, extraction
  };
  // Next prices at level 1: speed 100, refine 4000, extraction 100.
  const std::vector<Case> cases = {
      {"money equal to the price", 100, {1, 1, 1}, {5, 5, 5}, {false, false, false}},
      {"one above the price", 101, {1, 1, 1}, {5, 5, 5}, {true, false, true}},
      {"refine price exactly", 4000, {1, 1, 1}, {5, 5, 5}, {true, false, true}},
      {"refine price plus one", 4001, {1, 1, 1}, {5, 5, 5}, {true, true, true}},
      {"at the maximum level", 1000000, {5, 2, 1}, {5, 2, 1}, {false, false, false}},
      {"one below the maximum", 1000000, {4, 1, 1}, {5, 2, 2}, {true, true, true}},
      {"maximum levels left at 0", 1000000, {1, 1, 1}, {0, 0, 0}, {false, false, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HudConfig config;
    config.money = c.money;
    for (int i = 0; i < 3; ++i) {
      config.levels[i] = c.levels[i];
      config.maxLevels[i] = c.maxLevels[i];
    }
    // A fresh scene per case, so no money or level carries over from the case before.
    HudScene s(config);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(s.interactable(i), c.enabled[i]) << "button " << i + 1;
  }
}

TEST(HudButtons, ShowLevelAndNextPriceAndFollowPurchases) {
  HudConfig config;
  config.money = 5000;
  // Gives speed a price of 400, different from extraction's 100, so swapped buttons would show up
  // in the texts.
  config.levels[0] = 3;
  HudScene s(config);
  EXPECT_EQ(s.buttons[0].level->text, "3");
  EXPECT_EQ(s.buttons[0].cost->text, "400");
  EXPECT_EQ(s.buttons[1].level->text, "1");
  EXPECT_EQ(s.buttons[1].cost->text, "4,000");
  EXPECT_EQ(s.buttons[2].cost->text, "100");
  EXPECT_TRUE(s.interactable(1));

  // The scene attaches no click handlers, so a test that clicks has to connect the button to the
  // upgrade itself.
  s.buttons[1].button->onClick.AddListener([&] { s.gm->UpgradeRefine(); });
  s.buttons[1].button->Click();
  EXPECT_EQ(s.gm->money, 1000);
  EXPECT_EQ(s.buttons[1].level->text, "2");
  EXPECT_EQ(s.buttons[1].cost->text, "8,000");
  EXPECT_FALSE(s.interactable(1)) << "8,000 is now above the money";
  // Speed at level 3 costs 400, still below the 1000 left, so the purchase turns off just the
  // button whose price rose out of reach.
  EXPECT_TRUE(s.interactable(0));
}

// A player who spent below every price is not locked out: each payment
// refreshes the buttons, and a purchase that makes the next price
// unaffordable turns its button off. Clicks go through the buttons, which do
// nothing while off.
TEST(HudButtons, FollowEveryPaymentAndPurchase) {
  HudConfig config;
  config.money = 50;  // below every price: speed 100, refine 4000, extraction 100
  HudScene s(config);
  s.buttons[0].button->onClick.AddListener([&] { s.gm->UpgradeSpeed(); });
  s.buttons[1].button->onClick.AddListener([&] { s.gm->UpgradeRefine(); });
  // Reads the three buttons anew at each call. No frame is stepped in this test, so the buttons
  // have to be refreshed within AddMoney and the upgrades themselves.
  auto states = [&] { return std::vector<bool>{s.interactable(0), s.interactable(1), s.interactable(2)}; };
  EXPECT_EQ(states(), (std::vector<bool>{false, false, false}));

  s.gm->AddMoney(50);  // 100: equal to the price is not enough
  EXPECT_EQ(states(), (std::vector<bool>{false, false, false}));
  s.gm->AddMoney(1);
  EXPECT_EQ(states(), (std::vector<bool>{true, false, true})) << "101 is above the speed and extraction prices";
  s.gm->AddMoney(3900);  // 4001
  EXPECT_EQ(states(), (std::vector<bool>{true, true, true}));

  s.buttons[1].button->Click();  // refine for 4000: 1 left, next refine price 8000
  EXPECT_EQ(s.gm->refineLevel, 2);
  EXPECT_EQ(s.gm->money, 1);
  EXPECT_EQ(states(), (std::vector<bool>{false, false, false}));
  s.buttons[0].button->Click();  // off: nothing happens
  EXPECT_EQ(s.gm->speedLevel, 1);

  s.gm->AddMoney(200);  // 201
  EXPECT_EQ(states(), (std::vector<bool>{true, false, true}));
  s.buttons[0].button->Click();  // speed for 100: 101 left, next speed price 200
  EXPECT_EQ(s.gm->speedLevel, 2);
  // One speed purchase changes two things, the money and the speed price, and both buttons are
  // judged on the new values: 101 is below 200 but above 100.
  EXPECT_EQ(states(), (std::vector<bool>{false, false, true})) << "200 is above 101; extraction still costs 100";
}

// Prices that float32 or int32 cannot compare honestly: the upgrade refuses
// and the button stays off, while a price the money pays in full still buys.
TEST(HudButtons, StayOffAndBuyNothingWhereTheMoneyDoesNotPayThePriceInFull) {
  constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
  ASSERT_EQ(gamemath::RefinePrice(442), std::numeric_limits<float>::infinity());
  // Levels chosen for their prices (checked below): speed at 224 costs just
  // above 2^25, where float32 steps by 4; refine at 72 costs past 2^31, at 200
  // about 3.8e19, at 442 infinitely much; extraction at 320 costs past 2^31.
  struct Case {
    const char* what;
    int upgrade;  // 0 speed, 1 refine, 2 extraction
    int32_t level;
    enum { OneBelowThePrice, ThePrice, TheMostThereIs } money;
    bool buys;
  };
  const std::vector<Case> cases = {
      {"speed above 2^25, money one below", 0, 224, Case::OneBelowThePrice, false},
      {"speed above 2^25, money exactly the price", 0, 224, Case::ThePrice, true},
      {"refine past the int32 range", 1, 72, Case::TheMostThereIs, false},
      {"refine at 3.8e19", 1, 200, Case::TheMostThereIs, false},
      {"refine at an infinite price", 1, 442, Case::TheMostThereIs, false},
      {"extraction past the int32 range", 2, 320, Case::TheMostThereIs, false},
  };
  // Member function pointers in the order of Case::upgrade, so one index picks the upgrade, its
  // level and its button.
  void (GameManager::*upgrades[])() = {&GameManager::UpgradeSpeed, &GameManager::UpgradeRefine,
                                       &GameManager::UpgradeExtraction};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HudConfig config;
    config.levels[c.upgrade] = c.level;
    // Far above every level in the table, so the maximum cannot be what refuses an upgrade and the
    // price alone decides.
    for (int32_t& m : config.maxLevels) m = 100000;
    const float price = c.upgrade == 1 ? gamemath::RefinePrice(c.level) : gamemath::SpeedOrExtractionPrice(c.level);
    if (c.upgrade == 0) {
      // Between 2^25 and 2^26 float32 holds only multiples of 4, so a price minus one rounds back
      // to the price when converted. The price itself is a whole number within int32, and the
      // casts below are exact.
      ASSERT_GT(price, 33554432.0f);
      ASSERT_LT(price, 67108864.0f);
    } else {
      // 2^31 is one more than the largest int32, so no amount of money can pay it, yet the largest
      // int32 converted to float32 rounds up to exactly 2^31.
      ASSERT_GE(price, 2147483648.0f);
    }
    switch (c.money) {
      case Case::OneBelowThePrice: config.money = static_cast<int32_t>(price) - 1; break;
      case Case::ThePrice: config.money = static_cast<int32_t>(price); break;
      case Case::TheMostThereIs: config.money = kMax; break;
    }
    HudScene s(config);
    const int32_t before = s.gm->money;
    if (c.upgrade == 0 && !c.buys) {
      // The case the float32 test alone gets wrong: the money rounds up to the price.
      ASSERT_EQ(static_cast<float>(before), price);
    }
    // Off even in the case that buys: the button wants more than the price, while the upgrade
    // accepts money equal to it.
    EXPECT_FALSE(s.interactable(c.upgrade)) << "price " << price << ", money " << before;

    (s.gm->*upgrades[c.upgrade])();
    const int32_t levels[] = {s.gm->speedLevel, s.gm->refineLevel, s.gm->extractionLevel};
    EXPECT_GE(s.gm->money, 0);
    if (c.buys) {
      EXPECT_EQ(levels[c.upgrade], c.level + 1);
      EXPECT_EQ(s.gm->money, 0);
    } else {
      EXPECT_EQ(levels[c.upgrade], c.level);
      EXPECT_EQ(s.gm->money, before);
    }
    // Checked for refused upgrades as well, so the stored amount must match without a purchase.
    // The default of -1 cannot pass for a real amount, as the money was just checked to be at
    // least 0.
    EXPECT_EQ(s.world.preferences().GetInt("CurMoney", -1), s.gm->money);
  }
}

TEST(HudButtons, FilledWhicheverOfHudAndGameStateIsEnabledFirst) {
  for (bool canvasFirst : {false, true}) {
    HudConfig config;
    config.canvasFirst = canvasFirst;
    HudScene s(config);
    // The HUD must hold the game state in both orders, and the price text shows that the buttons
    // were filled, not merely that the reference was found.
    EXPECT_EQ(s.hud->GM.get(), s.gm);
    EXPECT_EQ(s.buttons[0].cost->text, "100") << "canvas first: " << canvasFirst;
    EXPECT_TRUE(s.interactable(0));
  }
}

TEST(HudLevelPanel, ShowsLevelAndExperienceShare) {
  HudConfig config;
  config.level = 3;
  HudScene s(config);
  EXPECT_EQ(s.levelLabel->text, "lvl. 3");
  EXPECT_FLOAT_EQ(s.levelBar->fillAmount, 0.0f);
  s.gm->AddXP(40);
  EXPECT_FLOAT_EQ(s.levelBar->fillAmount, 0.4f);
  EXPECT_TRUE(s.curLevelInfo->activeSelf());
  // Adds to the earlier 40, making 100, a full bar at this level; the next-level button then takes
  // the place of the level info.
  s.gm->AddXP(60);
  EXPECT_FLOAT_EQ(s.levelBar->fillAmount, 1.0f);
  EXPECT_TRUE(s.nextLevelBtn->activeSelf());
  EXPECT_FALSE(s.curLevelInfo->activeSelf());
}

TEST(HudCamera, StepMovesTheCameraFollowerBySizeOverTheDuration) {
  struct Case {
    bool up;
    float start;
    float size;
    float end;
  };
  // Not limited to the path's range: the stored fraction may leave 0..1.
  for (const Case& c : std::vector<Case>{{true, 0.2f, 0.1f, 0.3f}, {false, 0.2f, 0.1f, 0.1f}, {true, 0.8f, 0.5f, 1.3f}}) {
    HudScene s;
    s.cameraPath->SetFirstFraction(c.start);
    s.hud->cameraMoveSize = c.size;
    s.world.Step(kFrame);
    s.hud->MoveCamera(c.up);
    // 14 of the 30 frames, so the follower must have left its start but not yet reached its end,
    // in either direction.
    s.world.RunFrames(14);
    const float midway = s.cameraPath->firstFraction();
    EXPECT_GT(std::abs(midway - c.start), 0.0f);
    EXPECT_LT(std::abs(midway - c.start), std::abs(c.end - c.start));
    // 34 frames in total, past the half second, so this also shows that the fraction rests at its
    // end value.
    s.world.RunFrames(20);
    EXPECT_FLOAT_EQ(s.cameraPath->firstFraction(), c.end);
  }
}

TEST(HudCamera, SecondStepStartsFromWhereTheFirstHasGot) {
  HudScene s;
  s.world.Step(kFrame);
  s.hud->MoveCamera(true);
  s.world.RunFrames(10);
  // Issued a third of the way through the first step. At an even pace the follower is near 0.233,
  // and another 0.1 from there ends near 0.333, between one full step (0.3) and two (0.4).
  s.hud->MoveCamera(true);
  s.world.RunFrames(60);
  const float end = s.cameraPath->firstFraction();
  EXPECT_GT(end, 0.3f);
  EXPECT_LT(end, 0.4f) << "less than two steps further along";
}
