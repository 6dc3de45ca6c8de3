// The game's moments over the HUD, in the real program: a purchase presses
// and flashes its button, money arriving sends coins up to the counter, a
// level-up bursts round the level panel; the HUD's layout stays as it is.
#include "app/front/Moments.h"
#include "game/economy/GameManager.h"
#include "game/economy/Level.h"
#include "tests/app/front/ProgramFrontTest.h"

using namespace platform;
using namespace front_test;

namespace {

// Average brightness from 0 to 255, as the weights add up to 1. Edges are cut to whole pixels and
// the right and bottom ones are exclusive; an empty rectangle gives 0. There is no clamping here,
// so `r` must lie inside the picture.
float MeanLuma(const Picture& p, const UiRect& r) {
  double sum = 0;
  int n = 0;
  for (int y = static_cast<int>(r.y0); y < static_cast<int>(r.y1); ++y)
    for (int x = static_cast<int>(r.x0); x < static_cast<int>(r.x1); ++x, ++n)
      sum += 0.3 * p.at(x, y)[0] + 0.59 * p.at(x, y)[1] + 0.11 * p.at(x, y)[2];
  return n ? static_cast<float>(sum / n) : 0;
}

// Pixels of `r` whose colour moved by more than a little between two frames.
int ChangedPixels(const Picture& a, const Picture& b, const UiRect& r) {
  int changed = 0;
  // Bounds are clamped to `a`, and `b` is read at the same places, so both frames must have the
  // same size.
  for (int y = std::max(0, static_cast<int>(r.y0)); y < std::min(a.height, static_cast<int>(r.y1)); ++y)
    for (int x = std::max(0, static_cast<int>(r.x0)); x < std::min(a.width, static_cast<int>(r.x1)); ++x) {
      const uint8_t* p = a.at(x, y);
      const uint8_t* q = b.at(x, y);
      // The three channel differences are added up: 30 in each makes 90 and does not count, 31 in
      // each does.
      if (std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]) > 90) ++changed;
    }
  return changed;
}

// Exact comparison, so a shift by a fraction of a pixel counts as a move.
bool SameRect(const UiRect& a, const UiRect& b) {
  return a.x0 == b.x0 && a.y0 == b.y0 && a.x1 == b.x1 && a.y1 == b.y1;
}

class MomentsTest : public ProgramFront {
 protected:
  // Runs the program into the game scene, within 120 frames, and on for six more before `gm` is
  // looked up. Tests call it first, since `gm` is null until then.
  void StartGame() {
    Start();
    ASSERT_TRUE(RunUntil([&] { return world().activeSceneIndex() == borer::kGameScene; }, 120));
    Frames(6);
    gm = world().FindObjectOfType<GameManager>();
    ASSERT_NE(gm, nullptr);
  }
  const borer::front::MomentCounts& counts() const { return front->moments().counts(); }
  // Null when the HUD has no element of that name.
  GameObject* Named(const std::string& name) {
    const UiElement* e = front->ui().Find(name);
    return e ? e->object.get() : nullptr;
  }
  void OpenConsole() {
    WindowEvent key;
    key.kind = WindowEvent::Kind::KeyDown;
    key.key = platform::Key::Console;
    front->window().PushEvent(key);
    Frames(2);
  }
  GameManager* gm = nullptr;
};

TEST_F(MomentsTest, ABoughtUpgradePressesAndFlashesItsButtonOnly) {
  StartGame();
  ASSERT_GE(gm->money, static_cast<int>(gm->speedNextLvlCost)) << "the first speed level is affordable";
  const UiElement* button = front->ui().Find("SpeedButton");
  ASSERT_NE(button, nullptr);
  // A copy, so the brightness is measured over the same area and the layout compared with its
  // state before the purchase.
  const UiRect laidOut = button->rect;
  const float before = MeanLuma(front->lastFrame(), laidOut);
  EXPECT_EQ(counts().presses, 0) << "the state the game starts with is no moment";

  ASSERT_TRUE(ClickNamed(*front, "SpeedButton"));
  // Three frames in, the press is still under way; a scale of 1 means at rest. RefineButton serves
  // as the control that must not react.
  Frames(3);
  EXPECT_EQ(gm->speedLevel, 2);
  EXPECT_EQ(counts().presses, 1);
  EXPECT_EQ(counts().pays, 0) << "spending is no pay-out";
  EXPECT_LT(front->moments().DrawScale(Named("SpeedButton")), 0.99f) << "pressed in";
  EXPECT_EQ(front->moments().DrawScale(Named("RefineButton")), 1.0f);
  const float flash = MeanLuma(front->lastFrame(), laidOut);
  EXPECT_GT(flash, before + 20) << "the flash";
  EXPECT_TRUE(SameRect(front->ui().Find("SpeedButton")->rect, laidOut)) << "the layout does not move";

  // The press's length plus 0.2 s of margin, turned into frames at 60 a second.
  Frames(static_cast<int>((borer::front::HudMoments::kPress + 0.2) * 60));
  EXPECT_EQ(front->moments().DrawScale(Named("SpeedButton")), 1.0f) << "settled";
  // The button's texts changed with the purchase; the flash is gone.
  EXPECT_LT(MeanLuma(front->lastFrame(), laidOut), flash - 15) << "the flash is over";
}

TEST_F(MomentsTest, ArrivingMoneyFliesCoinsToTheCounterWhichPulses) {
  StartGame();
  const UiElement* counter = front->ui().Find("CoinIcon");
  ASSERT_NE(counter, nullptr);
  // Between the middle of the view and the counter, where the coins fly.
  const Picture& first = front->lastFrame();
  const UiRect path{0, front->ui().Find("TopBar")->rect.y1, first.width * 0.5f, first.height * 0.5f};
  Frames(2);
  // Two pictures two frames apart, taken before any money arrives, measure how much the scene
  // moves by itself. They are copies, because lastFrame() changes as frames are drawn.
  const Picture earlier = front->lastFrame();
  Frames(2);
  const Picture before = front->lastFrame();

  gm->AddMoney(500);  // what a layer's pay-out does
  Frames(8);
  EXPECT_EQ(counts().pays, 1);
  EXPECT_GT(counts().coinsInFlight, 1);
  const int motion = ChangedPixels(earlier, before, path);
  // The coins must stand out from that ordinary motion: if 20 pixels changed before, more than 120
  // must change now.
  EXPECT_GT(ChangedPixels(before, front->lastFrame(), path), motion * 3 + 60) << "coins in flight";

  bool pulsed = false;
  // Looks after each frame and stops at the first swell, as a single look later could miss a short
  // pulse.
  for (int i = 0; i < 90 && !pulsed; ++i) {
    Frames(1);
    pulsed = front->moments().DrawScale(Named("MoneyPanel")) > 1.01f;
  }
  EXPECT_TRUE(pulsed) << "the counter takes the coins";
  // A full flight and 30 frames more: the coins have landed, the panel is at rest, and the pay-out
  // still counts once however many coins it sent.
  Frames(static_cast<int>(borer::front::HudMoments::kCoinFlight * 60) + 30);
  EXPECT_EQ(counts().coinsInFlight, 0);
  EXPECT_EQ(counts().pays, 1);
  EXPECT_EQ(front->moments().DrawScale(Named("MoneyPanel")), 1.0f);
}

TEST_F(MomentsTest, ALevelUpBurstsRoundTheLevelPanel) {
  StartGame();
  Level* level = Level::Instance();
  ASSERT_NE(level, nullptr);
  const UiElement* panel = front->ui().Find("XPPanel");
  ASSERT_NE(panel, nullptr);
  // Under the panel, in the tunnel's view: the burst's ring, rays and sparks.
  const UiRect around{panel->rect.x0, panel->rect.y1, panel->rect.x1, panel->rect.y1 + panel->rect.height() * 2};
  Frames(2);
  const Picture earlier = front->lastFrame();
  Frames(2);
  const Picture before = front->lastFrame();
  const int levelBefore = level->level;
  // Called directly, so the test needs no experience points to reach the next level.
  level->levelUp();
  Frames(6);
  EXPECT_EQ(level->level, levelBefore + 1);
  EXPECT_EQ(counts().levelUps, 1);
  const int motion = ChangedPixels(earlier, before, around);
  EXPECT_GT(ChangedPixels(before, front->lastFrame(), around), motion * 3 + 100) << "the burst";
  // Once the burst has run out the count is still 1: one level gained does not set off a second
  // burst.
  Frames(static_cast<int>((borer::front::HudMoments::kBurst + 0.2) * 60));
  EXPECT_EQ(counts().levelUps, 1);
}

}  // namespace
