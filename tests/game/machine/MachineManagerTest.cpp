// The machine's dig cycle: frame counts of its phases, the paths and arm it
// moves, pay and tunnel extension per dug layer, the construction-only pass,
// and stopping.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "tests/game/machine/SpineScene.h"

using namespace platform;
using spine_test::kAnchorZ;
using spine_test::SpineScene;

namespace {

// What one dig cycle looked like frame by frame: the lengths of the runs of
// frames in which the builder fraction went up, went down, and stood still
// between them.
struct CycleShape {
  std::vector<int> up, down, still;
};

CycleShape Trace(SpineScene& s, const std::function<bool()>& done, int limit) {
  CycleShape shape;
  float previous = s.machine->builderSpline->firstFraction();
  int sign = 0, length = 0;
  auto close = [&] {
    if (length == 0) return;
    (sign > 0 ? shape.up : sign < 0 ? shape.down : shape.still).push_back(length);
  };
  for (int i = 0; i < limit && !done(); ++i) {
    s.Frames(1);
    float now = s.machine->builderSpline->firstFraction();
    int frameSign = now > previous ? 1 : now < previous ? -1 : 0;
    previous = now;
    if (frameSign != sign) {
      close();
      sign = frameSign;
      length = 0;
    }
    ++length;
  }
  close();
  return shape;
}

bool OneLayerDriven(SpineScene& s) {
  return s.machine->layerCount == 1 && s.machine->mainSpline->firstFraction() == 0.0f;
}

struct CycleRow {
  const char* name;
  int speedUpgrades;
  float builderStart;
  std::vector<int> up;
  std::vector<int> down;
};

TEST(DigCycle, PhaseLengthsInFrames) {
  const CycleRow rows[] = {
      // speedRate 0.01: stages 1..4, the final drilling, then the drive.
      {"speedRate 0.01", 0, 0.0f, {1, 24, 21, 20, 34}, {100}},
      // One speed upgrade: speedRate 0.01 + 0.02.
      {"speedRate 0.03", 1, 0.0f, {1, 8, 6, 7, 12}, {34}},
      // Stages 1 to 3 already done: three sweeps and pauses, then stage 4
      // from 0.5 (16 steps: 0.5 + 15 × 0.01 stays just below 0.65 in float32).
      {"builder at 0.5", 0, 0.5f, {16, 34}, {100}},
  };
  for (const CycleRow& row : rows) {
    SCOPED_TRACE(row.name);
    SpineScene s;
    for (int i = 0; i < row.speedUpgrades; ++i) s.gm->UpgradeSpeed();
    s.machine->builderSpline->SetFirstFraction(row.builderStart);
    CycleShape shape = Trace(s, [&] { return OneLayerDriven(s); }, 5000);
    EXPECT_EQ(shape.up, row.up);
    EXPECT_EQ(shape.down, row.down);
    EXPECT_EQ(s.machine->layerCount, 1);
  }
}

TEST(DigCycle, PausesLastTwoSecondsOfFrameTime) {
  SpineScene s;
  CycleShape shape = Trace(s, [&] { return OneLayerDriven(s); }, 5000);
  // Four pauses of 2 s at 60 frames per second between the up runs (120
  // frames, or 121 where the float32 sum of the frame times stays just below 2).
  ASSERT_GE(shape.still.size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_GE(shape.still[i], 120) << "pause " << i;
    EXPECT_LE(shape.still[i], 121) << "pause " << i;
  }
}

TEST(DigCycle, OneLayerLeavesTheCleanArmsLowerAndTheRestWhereItStarted) {
  SpineScene s;
  const Vector3 armScale = s.builderArm->transform().localScale();
  const Vector3 armPosition = s.builderArm->transform().localPosition();
  const float pathZ = s.machine->mainSpline->transform().position().z;
  ASSERT_TRUE(s.RunUntil([&] { return OneLayerDriven(s); }, 5000));

  // Advanced during stages 1 to 4 (1 + 24 + 21 + 20 = 66 steps), pulled back
  // on every drive step (100).
  EXPECT_NEAR(s.machine->cleanArm1->firstFraction(), -0.34f, 1e-4f);
  EXPECT_NEAR(s.machine->cleanArm2->firstFraction(), -0.34f, 1e-4f);
  EXPECT_NEAR(s.machine->builderSpline->firstFraction(), 0.0f, 1e-4f);
  EXPECT_NEAR(s.machine->drillSpline->firstFraction(), 0.0f, 1e-4f);
  EXPECT_EQ(s.machine->mainSpline->firstFraction(), 0.0f);
  EXPECT_FLOAT_EQ(s.machine->mainSpline->transform().position().z, pathZ - 4.0f);
  EXPECT_NEAR(s.builderArm->transform().localScale().y, armScale.y, 1e-4f);
  EXPECT_NEAR(s.builderArm->transform().localPosition().y, armPosition.y, 1e-5f);
  // Paid once.
  EXPECT_EQ(s.gm->money, 1100);
  EXPECT_EQ(s.world.preferences().GetInt("CurMoney", -1), 1100);
}

TEST(DigCycle, DrillingPushesTheRockFaceAndStageFourClearsTheLayer) {
  SpineScene s;
  TunnelLayer* layer = s.Tunnel(0);
  // Ends when the rock face is switched off at the end of stage 4.
  ASSERT_TRUE(s.RunUntil([&] { return !layer->fakeLayer->activeSelf(); }, 2000));
  EXPECT_FALSE(layer->countText->gameObject()->activeSelf());
  // One rock burst and one push per drill step of stages 1 to 4.
  EXPECT_EQ(layer->rocks->playCount(), 66);
  float pushed = 0;
  for (int i = 0; i < 66; ++i) pushed += s.machine->layerRate;
  EXPECT_FLOAT_EQ(layer->fakeLayerSpline->firstFraction(), pushed);
  // Other layers untouched.
  EXPECT_TRUE(s.Tunnel(1)->fakeLayer->activeSelf());
  EXPECT_EQ(s.Tunnel(1)->rocks->playCount(), 0);
}

TEST(DigCycle, WithoutARecordedLayerStageFourSkipsTheSwitchOffsAndGoesOn) {
  SpineScene s;
  s.machine->curTunnelLayer = nullptr;
  ASSERT_TRUE(s.RunUntil([&] { return OneLayerDriven(s); }, 5000));
  EXPECT_EQ(s.gm->money, 1100);
  for (int i = 0; i < 10; ++i) {
    EXPECT_TRUE(s.Tunnel(i)->fakeLayer->activeSelf());
    EXPECT_TRUE(s.Tunnel(i)->countText->gameObject()->activeSelf());
    EXPECT_EQ(s.Tunnel(i)->rocks->playCount(), 0);
  }
  // A layer recorded later is used from then on.
  s.machine->curTunnelLayer = s.Tunnel(1);
  ASSERT_TRUE(s.RunUntil([&] { return !s.Tunnel(1)->fakeLayer->activeSelf(); }, 2000));
}

TEST(DigCycle, AnimationsFollowThePhases) {
  SpineScene s;
  MachineManager* m = s.machine;
  s.Frames(1);
  EXPECT_EQ(m->animWheels[0]->speed, 0.0f);
  EXPECT_EQ(m->animArm_1->speed, 1.0f);
  EXPECT_EQ(m->animArm_2->speed, 1.0f);
  EXPECT_EQ(m->animDrillerRotator->speed, 1.0f);
  EXPECT_EQ(m->animDrillerRotator->currentState(0), "Rotation");
  EXPECT_EQ(m->animDrillerArms[0]->currentState(0), "Active");
  EXPECT_EQ(m->animDrillerArms[1]->currentState(0), "Active");

  ASSERT_TRUE(s.RunUntil([&] { return !s.Tunnel(0)->fakeLayer->activeSelf(); }, 2000));
  EXPECT_EQ(m->animDrillerRotator->speed, 0.0f);
  EXPECT_EQ(m->animDrillerArms[0]->currentState(0), "Return");
  EXPECT_EQ(m->animArm_1->speed, 1.0f);  // until the pause after stage 4 ends

  ASSERT_TRUE(s.RunUntil([&] { return m->mainSpline->firstFraction() > 0.5f; }, 2000));
  EXPECT_EQ(m->animArm_1->speed, 0.0f);
  for (const auto& wheel : m->animWheels) EXPECT_EQ(wheel->speed, 1.0f);
  EXPECT_TRUE(m->rotationOn);  // the drill keeps turning while driving

  ASSERT_TRUE(s.RunUntil([&] { return OneLayerDriven(s); }, 2000));
  for (const auto& wheel : m->animWheels) EXPECT_EQ(wheel->speed, 0.0f);
}

// ---- Dug: pay, extension, retiring old layers ----------------------------------

TEST(Dug, ExtendsTheTunnelNearItsEndAndRetiresTheOldestLayers) {
  SpineScene s;  // layersToDug 10; "_Layers" holds the construction layer, 3 start layers, 10 layers
  struct Expect {
    int dug, layersToDug, children;
    bool construction;
    std::vector<int> off;  // child indexes switched off
  };
  const Expect rows[] = {
      {1, 10, 14, true, {}},
      {4, 10, 14, true, {}},
      // 5 > 10 − 6: four more layers, the construction layer goes.
      {5, 14, 18, false, {0}},
      {8, 14, 18, false, {0}},
      // 9 > 14 − 6: 22 children, 21 switched on: the four lowest on go off.
      {9, 18, 22, false, {0, 1, 2, 3, 4}},
      {13, 22, 26, false, {0, 1, 2, 3, 4, 5, 6, 7, 8}},
      {17, 26, 30, false, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
  };
  Transform& row = s.layersRoot->transform();
  int dug = 0;
  for (const Expect& e : rows) {
    while (dug < e.dug) {
      s.machine->Dug();
      ++dug;
    }
    SCOPED_TRACE("after layer " + std::to_string(dug));
    EXPECT_EQ(s.machine->layerCount, dug);
    EXPECT_EQ(s.gm->money, 1000 + 100 * dug);
    EXPECT_EQ(s.gm->layersToDug, e.layersToDug);
    EXPECT_EQ(row.childCount(), e.children);
    EXPECT_EQ(s.constructionLayer->activeSelf(), e.construction);
    std::vector<int> off;
    for (int i = 0; i < row.childCount(); ++i)
      if (!row.GetChild(i)->gameObject()->activeSelf()) off.push_back(i);
    EXPECT_EQ(off, e.off);
    // Each batch continued the row from its last layer, numbered on. A
    // retired layer keeps its place but not its label: every layer's number
    // is read while it is still on.
    for (int i = 0; i < row.childCount() - 4; ++i) {
      EXPECT_FLOAT_EQ(s.LayerObject(i)->transform().position().z, kAnchorZ - 4.0f * static_cast<float>(i + 1));
      if (s.LayerObject(i)->activeSelf()) {
        EXPECT_EQ(s.Tunnel(i)->countText->text, std::to_string(i + 1));
      }
    }
  }
  EXPECT_EQ(s.gm->firstLayerMould.get(), s.LayerObject(21));
}

TEST(Dug, AShortContractExtendsAtTheFirstLayer) {
  SpineScene s([](SpineScene& x) { x.gm->layersToDug = 3; });
  s.machine->Dug();
  EXPECT_EQ(s.gm->layersToDug, 7);
  EXPECT_EQ(s.layersRoot->transform().childCount(), 18);
  s.machine->Dug();
  EXPECT_EQ(s.gm->layersToDug, 11);
}

TEST(DigCycle, FiveLayersThroughTheCycle) {
  SpineScene s;
  const float pathZ = s.machine->mainSpline->transform().position().z;
  ASSERT_TRUE(s.RunUntil([&] { return s.machine->layerCount == 4; }, 20000));
  EXPECT_EQ(s.gm->layersToDug, 10);
  EXPECT_TRUE(s.constructionLayer->activeSelf());
  ASSERT_TRUE(s.RunUntil([&] { return s.machine->layerCount == 5; }, 5000));
  EXPECT_EQ(s.gm->layersToDug, 14);
  EXPECT_FALSE(s.constructionLayer->activeSelf());
  EXPECT_EQ(s.layersRoot->transform().childCount(), 18);
  EXPECT_EQ(s.gm->money, 1500);
  // Four layers driven over so far, one path length each.
  EXPECT_FLOAT_EQ(s.machine->mainSpline->transform().position().z, pathZ - 16.0f);
}

// ---- construction-only pass and stopping ---------------------------------------

TEST(DigCycle, NoLayersToDigBuildsOnceAndStandsStill) {
  SpineScene s([](SpineScene& x) { x.gm->layersToDug = 0; });
  CycleShape shape = Trace(s, [] { return false; }, 1500);
  // Four stages and the finish, no drilling and no driving.
  EXPECT_EQ(shape.up, (std::vector<int>{1, 24, 21, 20, 34}));
  EXPECT_TRUE(shape.down.empty());
  // Clean arms: up for 66 steps, back for the 34 finishing ones.
  EXPECT_NEAR(s.machine->cleanArm1->firstFraction(), 0.32f, 1e-4f);
  EXPECT_EQ(s.machine->drillSpline->firstFraction(), 0.0f);
  EXPECT_EQ(s.machine->mainSpline->firstFraction(), 0.0f);
  EXPECT_EQ(s.machine->animArm_1->speed, 0.0f);
  EXPECT_EQ(s.machine->layerCount, 0);
  EXPECT_EQ(s.gm->money, 1000);
  EXPECT_TRUE(s.Tunnel(0)->fakeLayer->activeSelf());
  EXPECT_TRUE(s.machine->machineOn);
}

// The order in which the recorded build layer's platform pieces appear.
std::vector<int> BuildOrder(SpineScene& s, int frames) {
  std::vector<int> order;
  Transform& platform = s.Builder(0)->plataform->transform();
  for (int f = 0; f < frames; ++f) {
    s.Frames(1);
    for (int i = 0; i < platform.childCount(); ++i)
      if (platform.GetChild(i)->gameObject()->activeSelf() &&
          std::find(order.begin(), order.end(), i) == order.end())
        order.push_back(i);
  }
  return order;
}

TEST(DigCycle, BothModesBuildThePieceSetsInOrderOnePerStage) {
  for (int32_t layersToDug : {10, 0}) {
    SCOPED_TRACE("layersToDug " + std::to_string(layersToDug));
    SpineScene s([&](SpineScene& x) { x.gm->layersToDug = layersToDug; });
    EXPECT_EQ(BuildOrder(s, 700), (std::vector<int>{0, 1, 2, 3}));
    BuildLayer* layer = s.Builder(0);
    for (const Ref<GameObject>& set : {layer->rails, layer->wallsSide_1, layer->wallsSide_2})
      for (Transform* piece : set->transform().children()) EXPECT_TRUE(piece->gameObject()->activeSelf());
    EXPECT_FALSE(s.Builder(1)->plataform->transform().GetChild(0)->gameObject()->activeSelf());
  }
}

TEST(DigCycle, BuilderAlreadyAtTheEndSkipsTheConstructionPass) {
  SpineScene s([](SpineScene& x) { x.gm->layersToDug = 0; });
  s.machine->builderSpline->SetFirstFraction(0.995f);
  s.machine->cleanArm1->SetFirstFraction(0.2f);
  s.Frames(300);
  EXPECT_EQ(s.machine->builderSpline->firstFraction(), 0.995f);
  EXPECT_EQ(s.machine->cleanArm1->firstFraction(), 0.2f);
}

// The pass (or its skip) ends by starting another refiner shovel beside the
// one StartMachine started, so the refinery dumps twice as often for good.
TEST(DigCycle, ConstructionPassLeavesTwoShovelRoutinesRunning) {
  struct Case {
    const char* what;
    int32_t layersToDug;
    float builderStart;
    int dumpPlays;  // dirt plays in one 455-step shovel loop
  };
  const Case cases[] = {
      {"after the pass", 0, 0.0f, 240},
      {"pass skipped", 0, 0.995f, 240},
      {"drive cycle", 10, 0.0f, 120},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SpineScene s([&](SpineScene& x) { x.gm->layersToDug = c.layersToDug; });
    s.machine->builderSpline->SetFirstFraction(c.builderStart);
    // Frames of one physics step each; the pass is over after about 505.
    s.world.RunFrames(700, 0.02f);
    const int before = s.machine->refineDirt->playCount();
    // Each shovel loop plays the dirt in 120 dump steps, whatever its phase.
    s.world.RunFrames(455, 0.02f);
    EXPECT_EQ(s.machine->refineDirt->playCount() - before, c.dumpPlays);
  }
}

TEST(StopMachine, FreezesEverything) {
  for (bool finish : {false, true}) {
    SCOPED_TRACE(finish ? "FinishContract" : "StopMachine");
    SpineScene s;
    s.Frames(200);
    if (finish)
      s.machine->FinishContract();
    else
      s.machine->StopMachine();
    MachineManager* m = s.machine;
    EXPECT_FALSE(m->machineOn);
    for (const Ref<Animator>& a : {m->animRotation, m->animShovel_1, m->animShovel_2, m->animRefiner})
      EXPECT_EQ(a->speed, 0.0f);
    for (const auto& wheel : m->animWheels) EXPECT_EQ(wheel->speed, 0.0f);
    const float builder = m->builderSpline->firstFraction();
    s.Frames(1500);
    EXPECT_EQ(m->builderSpline->firstFraction(), builder);
    EXPECT_EQ(m->layerCount, 0);
    EXPECT_EQ(s.gm->money, 1000);
  }
}

}  // namespace
