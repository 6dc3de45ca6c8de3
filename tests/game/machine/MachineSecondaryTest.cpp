// The machine's secondary motions: build sweep, drill spin, refiner shovels,
// refinery debris, the camera path move and Build's own arm sweeps.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "game/economy/CanvasManager.h"
#include "game/economy/GameManager.h"
#include "game/machine/Build.h"
#include "game/machine/BuildLayer.h"
#include "game/machine/MachineManager.h"
#include "platform/Animation.h"
#include "platform/Paths.h"
#include "platform/Rendering.h"

using namespace platform;

namespace {

// Shorter than the 0.02 s physics step, so some frames run no physics step: 6 frames make 0.1 s,
// which holds 5 steps. Tests that use this length reckon in seconds and have to work out in which
// frame a given step falls.
constexpr float kFrame = 1.0f / 60;
// One physics step per frame, so a frame count is a physics step count.
constexpr float kStepFrame = 0.02f;

// The open path is a straight run of 10 units along z, and the looped one a square with sides of 4
// in the xz plane. Tests that need a position on a path attach a follower themselves.
SplinePath* MakePath(World& world, const char* name, bool loop = false) {
  GameObject* obj = world.CreateObject(name);
  SplinePath* path = obj->AddComponent<SplinePath>();
  path->anchors = loop ? std::vector<Vector3>{{0, 0, 0}, {4, 0, 0}, {4, 0, 4}, {0, 0, 4}}
                       : std::vector<Vector3>{{0, 0, 0}, {0, 0, 10}};
  path->loop = loop;
  return path;
}

// Four switched-off pieces under `parent`.
GameObject* PieceGroup(World& world, const char* name, Transform* layer) {
  // The group itself is left switched on and just its children are off. A child's index is the
  // stage number passed to ControlBuilderArms, so four children cover stages 0 to 3.
  GameObject* group = world.CreateObject(name, layer);
  for (int i = 0; i < 4; ++i) world.CreateObject("Piece", &group->transform())->SetActive(false);
  return group;
}

bool PieceOn(const Ref<GameObject>& group, int i) { return group->transform().GetChild(i)->gameObject()->activeSelf(); }

// A machine with no game state (so no dig cycle runs) and the parts the
// secondary routines move.
struct MachineScene {
  // Owns the objects created below. The plain pointers beside it point into this world and hold
  // only while it and the object concerned live.
  World world;
  MachineManager* machine = nullptr;
  BuildLayer* layer = nullptr;
  GameObject* drill = nullptr;

  MachineScene() {
    // Held to the end of the constructor, so the machine's fields are filled in before the scope
    // closes and creation is completed.
    World::BuildScope scope(world);
    machine = world.CreateObject("Machine")->AddComponent<MachineManager>();
    SplinePath* arm1 = MakePath(world, "Arm1");
    SplinePath* arm2 = MakePath(world, "Arm2");
    arm1->AddFollower(&world.CreateObject("Arm1Head")->transform());
    arm2->AddFollower(&world.CreateObject("Arm2Head")->transform());
    machine->arm1 = arm1;
    machine->arm2 = arm2;

    GameObject* layerObj = world.CreateObject("Layer");
    layer = layerObj->AddComponent<BuildLayer>();
    layer->plataform = PieceGroup(world, "Plataform", &layerObj->transform());
    layer->rails = PieceGroup(world, "Rails", &layerObj->transform());
    layer->wallsSide_1 = PieceGroup(world, "Walls1", &layerObj->transform());
    layer->wallsSide_2 = PieceGroup(world, "Walls2", &layerObj->transform());
    machine->curBuildLayer = layer;

    drill = world.CreateObject("Drill");
    machine->drillObject = drill;
  }
};

// Heading of `t` about the y axis in degrees, 0..360.
float Heading(const Transform& t) {
  // Facing +z reads 0 and +x reads 90. atan2 gives -180 to 180, so a drill turned by 250 degrees
  // comes out as -110 and is shifted to 250. Full turns are lost, so expected angles must stay
  // below 360.
  const Vector3 f = t.forward();
  float deg = std::atan2(f.x, f.z) * kRad2Deg;
  return deg < 0 ? deg + 360 : deg;
}

}  // namespace

TEST(BuildSweep, BuildsPlatformAndWallsAtTheTurnAndTheRailAQuarterSecondLater) {
  MachineScene s;
  s.world.Step(kFrame);  // the dig cycle starts sweeps at a frame's end
  // StartCoroutine runs the routine up to its first wait before returning, so the arms' first step
  // is already done when the frames below begin.
  s.machine->StartCoroutine(s.machine->ControlBuilderArms(2));
  BuildLayer& l = *s.layer;
  // The out half takes its first step at once and 13 physics steps after
  // it; the 13th falls 15 frames after the start at 60 frames per second.
  s.world.RunFrames(14);
  EXPECT_FALSE(PieceOn(l.plataform, 2));
  EXPECT_FALSE(PieceOn(l.wallsSide_1, 2));
  // The frame before the start counts towards the physics clock too. This is the world's 16th
  // frame, at 0.267 s, the first past the 13th step's 0.26 s; the 15th, at 0.25 s, had reached
  // just 12 steps.
  s.world.Step(kFrame);
  EXPECT_TRUE(PieceOn(l.plataform, 2));
  EXPECT_TRUE(PieceOn(l.wallsSide_1, 2));
  EXPECT_TRUE(PieceOn(l.wallsSide_2, 2));
  EXPECT_FALSE(PieceOn(l.rails, 2));
  s.world.RunFrames(14);
  EXPECT_FALSE(PieceOn(l.rails, 2));
  s.world.Step(kFrame);  // 15 frames = 0.25 s after the platform
  EXPECT_TRUE(PieceOn(l.rails, 2));
  // The stage number picks one piece from each group, so a sweep for stage 2 must leave the pieces
  // of the other stages off.
  for (int i : {0, 1, 3}) {
    EXPECT_FALSE(PieceOn(l.plataform, i));
    EXPECT_FALSE(PieceOn(l.rails, i));
    EXPECT_FALSE(PieceOn(l.wallsSide_1, i));
    EXPECT_FALSE(PieceOn(l.wallsSide_2, i));
  }
}

TEST(BuildSweep, ArmsSwingOutToNearlyHalfThenBackFromTheFarEnd) {
  MachineScene s;
  s.world.Step(kStepFrame);
  s.machine->StartCoroutine(s.machine->ControlBuilderArms(0));
  // Entry 0 is read before a further frame runs and holds the immediate first step. Entry k is
  // therefore the position after k more physics steps, which puts the jump to the far end at entry
  // 13.
  std::vector<float> fractions{s.machine->arm1->firstFraction()};
  for (int i = 0; i < 30; ++i) {
    s.world.Step(kStepFrame);
    fractions.push_back(s.machine->arm1->firstFraction());
    // Compared exactly, not within a tolerance: both arms have to be given the same fraction in
    // the same step.
    EXPECT_EQ(s.machine->arm2->firstFraction(), fractions.back());
  }
  // Out: 0, 0.04, ..., 0.48 (13 steps); back: 1, 0.96, ..., 0.52 (13 steps); then rest.
  for (int i = 0; i < 13; ++i) EXPECT_NEAR(fractions[static_cast<size_t>(i)], 0.04f * i, 1e-4f) << i;
  for (int i = 0; i < 13; ++i) EXPECT_NEAR(fractions[static_cast<size_t>(13 + i)], 1 - 0.04f * i, 1e-4f) << i;
  // The last back step is entry 25, at 1 - 12 × 0.04 = 0.52. The arms stay there and do not return
  // to 0.
  for (size_t i = 26; i < fractions.size(); ++i) EXPECT_NEAR(fractions[i], 0.52f, 1e-4f);
  EXPECT_TRUE(PieceOn(s.layer->plataform, 0)) << "built in the step of the first back position";
}

TEST(BuildSweep, WithoutARecordedLayerTheArmsStillSwing) {
  MachineScene s;
  // Clears just the machine's reference. The layer still exists in the scene, so the last check
  // can look at its pieces and see that the sweep built nothing.
  s.machine->curBuildLayer.reset();
  s.world.Step(kStepFrame);
  RoutineHandle h = s.machine->StartCoroutine(s.machine->ControlBuilderArms(1));
  // A sweep takes 26 steps, 13 out and 13 back, so 30 frames see it through.
  s.world.RunFrames(30, kStepFrame);
  EXPECT_FALSE(h.running());
  EXPECT_NEAR(s.machine->arm1->firstFraction(), 0.52f, 1e-4f);
  EXPECT_FALSE(PieceOn(s.layer->plataform, 1));
}

TEST(DrillSpin, EachRunningSpinAddsFiftyDegreesPerSecond) {
  struct Case {
    int spins;
    float seconds;
    float degrees;
  };
  // Spins add up because each one turns the same drill: 10 spins for 0.7 s give 10 × 50 × 0.7 =
  // 350 degrees. The totals are kept under 360, where Heading would wrap.
  for (const Case& c : std::vector<Case>{{1, 1.0f, 50}, {3, 1.0f, 150}, {10, 0.5f, 250}, {10, 0.7f, 350}}) {
    SCOPED_TRACE(c.spins);
    MachineScene s;
    s.machine->rotationOn = true;
    // Started before the first frame, so their first (immediate) step turns by 0.
    for (int i = 0; i < c.spins; ++i) s.machine->StartCoroutine(s.machine->RotateDrill(s.drill, 0));
    // Rounded, not truncated: 0.7 / 0.02 in float may land just under 35, and a lost frame would
    // cost 10 degrees with ten spins.
    s.world.RunFrames(static_cast<int>(std::lround(c.seconds / kStepFrame)), kStepFrame);
    EXPECT_NEAR(Heading(s.drill->transform()), c.degrees, 0.05f);
  }
}

TEST(DrillSpin, StopsAtTheNextCheckAfterTheSwitchGoesOffAndNeverStartsWhileOff) {
  MachineScene s;
  s.machine->rotationOn = false;
  // The switch is tested before the first turn, so with it off the routine ends inside
  // StartCoroutine and the handle is already finished.
  RoutineHandle idle = s.machine->StartCoroutine(s.machine->RotateDrill(s.drill, 0));
  EXPECT_FALSE(idle.running());
  s.world.RunFrames(10, kStepFrame);
  EXPECT_NEAR(Heading(s.drill->transform()), 0.0f, 1e-4f);

  s.machine->rotationOn = true;
  std::vector<RoutineHandle> spins;
  for (int i = 0; i < 10; ++i) spins.push_back(s.machine->StartCoroutine(s.machine->RotateDrill(s.drill, 0)));
  // Each turns 1 degree per 0.02 s step, once at start and once per step.
  s.world.RunFrames(10, kStepFrame);
  s.machine->rotationOn = false;
  // A spin notices the switch when it is next resumed, so one more step is needed to end them.
  // That step must not turn the drill.
  s.world.Step(kStepFrame);
  for (const RoutineHandle& h : spins) EXPECT_FALSE(h.running());
  const float stopped = Heading(s.drill->transform());
  // Ten spins times 11 turns of 1 degree, the start turn and ten steps, make 110. Unlike in the
  // test above, frames have run before the start, so the immediate turn is a full degree and not
  // 0.
  EXPECT_NEAR(stopped, 10 * 11 * 1.0f, 0.05f);
  s.world.RunFrames(10, kStepFrame);
  EXPECT_EQ(Heading(s.drill->transform()), stopped);
}

namespace {

// The base constructor has finished and closed its own scope by the time this one runs, so the
// machine already exists when its shovel parts are set. That is early enough because the tests
// start RefinerShovel by hand, after construction.
struct ShovelScene : MachineScene {
  GameObject* rock1;
  GameObject* rock2;
  ParticleSystem* dirt;
  Animator* anim1;
  Animator* anim2;
  ShovelScene() {
    World::BuildScope scope(world);
    SplinePath* p1 = MakePath(world, "Shovel1");
    SplinePath* p2 = MakePath(world, "Shovel2");
    p1->AddFollower(&world.CreateObject("Shovel1Head")->transform());
    p2->AddFollower(&world.CreateObject("Shovel2Head")->transform());
    machine->splineShovel_1 = p1;
    machine->splineShovel_2 = p2;
    rock1 = world.CreateObject("Rock1");
    rock2 = world.CreateObject("Rock2");
    machine->rock1 = rock1;
    machine->rock2 = rock2;
    dirt = world.CreateObject("Dirt")->AddComponent<ParticleSystem>();
    machine->refineDirt = dirt;
    anim1 = world.CreateObject("Anim1")->AddComponent<Animator>();
    anim2 = world.CreateObject("Anim2")->AddComponent<Animator>();
    machine->animShovel_1 = anim1;
    machine->animShovel_2 = anim2;
  }
};

}  // namespace

TEST(RefinerShovel, OneLoopIs455PhysicsStepsWithScoopAndDump) {
  ShovelScene s;
  s.machine->machineOn = true;
  s.world.Step(kStepFrame);
  s.machine->StartCoroutine(s.machine->RefinerShovel());
  EXPECT_FALSE(s.rock1->activeSelf()) << "the rocks start switched off";

  // Step k (k = 0 is the step run at start) is the one resumed in frame k.
  std::vector<int> rocksOn, rocksOff, plays, scooping;
  bool wasOn = false;
  int lastPlays = 0;
  // 600 frames reach the second scoop at 555 but not the second dump, whose first dirt play would
  // come at 333 + 455 = 788. The plays recorded therefore belong to one loop.
  for (int frame = 1; frame <= 600; ++frame) {
    s.world.Step(kStepFrame);
    const bool on = s.rock1->activeSelf();
    EXPECT_EQ(s.rock2->activeSelf(), on);
    if (on && !wasOn) rocksOn.push_back(frame);
    if (!on && wasOn) rocksOff.push_back(frame);
    // Records the frames in which the count changed. Steps 333 to 452 make 120 entries, so a step
    // without a play in between would show up as a missing entry.
    if (s.dirt->playCount() != lastPlays) plays.push_back(frame);
    lastPlays = s.dirt->playCount();
    wasOn = on;
  }
  // Forward: 100 travel steps, then the scoop in the 101st.
  ASSERT_EQ(rocksOn.size(), 2u);
  EXPECT_EQ(rocksOn[0], 100);
  EXPECT_EQ(rocksOn[1], 100 + 455) << "the next loop scoops 455 steps later";
  // The dump starts at step 152 + 100 and the rocks vanish in its 82nd step.
  ASSERT_GE(rocksOff.size(), 1u);
  EXPECT_EQ(rocksOff[0], 252 + 81);
  ASSERT_EQ(plays.size(), 120u) << "the dirt plays in every dump step from the 82nd to the 201st";
  EXPECT_EQ(plays.front(), 333);
  EXPECT_EQ(plays.back(), 252 + 200);
}

TEST(RefinerShovel, ShovelsTravelOutAndBackAndAnimateOnlyWhileScoopingOrDumping) {
  ShovelScene s;
  s.machine->machineOn = true;
  s.world.Step(kStepFrame);
  s.machine->StartCoroutine(s.machine->RefinerShovel());
  s.world.RunFrames(50, kStepFrame);
  // Travel takes 2 s, so a 0.02 s step moves the shovels by 0.01 and 50 steps bring them to 0.5.
  EXPECT_NEAR(s.machine->splineShovel_1->firstFraction(), 0.5f, 1e-4f);
  EXPECT_EQ(s.machine->splineShovel_2->firstFraction(), s.machine->splineShovel_1->firstFraction());
  EXPECT_EQ(s.anim1->speed, 0.0f);
  s.world.RunFrames(60, kStepFrame);  // in the scoop (steps 100..150)
  EXPECT_GT(s.machine->splineShovel_1->firstFraction(), 0.99f);
  EXPECT_EQ(s.anim1->speed, 1.0f);
  EXPECT_EQ(s.anim2->speed, 1.0f);
  // 50 + 60 + 92 = 202 steps in all. The way back begins at step 152, so 50 of its 100 steps are
  // done.
  s.world.RunFrames(92, kStepFrame);  // back travel, half way
  EXPECT_NEAR(s.machine->splineShovel_1->firstFraction(), 1 - 50 * 0.02f / 2, 1e-3f);
  EXPECT_EQ(s.anim1->speed, 0.0f);
}

TEST(RefinerShovel, EndsAtTheLoopStartOnceTheMachineIsOff) {
  ShovelScene s;
  s.machine->machineOn = false;
  RoutineHandle h = s.machine->StartCoroutine(s.machine->RefinerShovel());
  EXPECT_FALSE(h.running());
  // The routine switches the rocks off before it first tests machineOn, so they disappear even
  // when no loop is run.
  EXPECT_FALSE(s.rock1->activeSelf());
  EXPECT_FALSE(s.rock2->activeSelf());

  s.machine->machineOn = true;
  RoutineHandle loop = s.machine->StartCoroutine(s.machine->RefinerShovel());
  s.world.RunFrames(10, kStepFrame);
  s.machine->machineOn = false;
  // With the 10 frames above this makes 464, past the loop's 455 steps. machineOn is tested
  // between loops, so a loop under way is not cut short.
  s.world.RunFrames(454, kStepFrame);
  EXPECT_FALSE(loop.running()) << "the running loop finishes, then the routine ends";
}

TEST(RefineryDebris, ThreePiecesLoopFromTheirOwnStartsEveryEightSeconds) {
  MachineScene s;
  SplinePath* loopPath = nullptr;
  {
    World::BuildScope scope(s.world);
    loopPath = MakePath(s.world, "RefinerLoop", true);
    GameObject* debris = s.world.CreateObject("Debris");
    for (int i = 0; i < 3; ++i) s.world.CreateObject("Piece", &debris->transform());
    s.machine->refinerSpline = loopPath;
    s.machine->refinerDebris = debris;
  }
  RoutineHandle h = s.machine->StartCoroutine(s.machine->CicleRefinerDebris());
  const float starts[3] = {0, 0.3f, 0.5f};
  Transform& parent = s.machine->refinerDebris->transform();
  // Each piece covers the stretch from its own start to the end of the path in 8 s, eased, then
  // starts over. At 4 s the ease gives 0.375, so the piece starting at 0.3 is at 0.3 + 0.7 × 0.375
  // = 0.5625.
  auto expectAt = [&](double seconds) {
    const float u = static_cast<float>(std::fmod(seconds, 8.0) / 8.0);
    for (int i = 0; i < 3; ++i) {
      const float fraction = starts[i] + (1 - starts[i]) * EaseValue(Ease::EaseIn, u);
      const Vector3 want = loopPath->GetPoint(fraction);
      const Vector3 got = parent.GetChild(i)->position();
      EXPECT_NEAR(Vector3::Distance(want, got), 0.0f, 2e-3f) << "piece " << i << " at " << seconds << " s";
    }
  };
  s.world.Step(kFrame);
  expectAt(kFrame);
  s.world.Step(kFrame);  // the first physics step
  expectAt(2 * static_cast<double>(kFrame));
  EXPECT_FALSE(h.running()) << "the routine ends after one physics step; the tweens go on";
  s.world.RunFrames(238);  // 4 s: ease-in 0.375 of the way
  expectAt(4.0);
  s.world.RunFrames(239);  // just before the end of the first run
  expectAt(479 * static_cast<double>(kFrame));
  s.world.RunFrames(2);  // past 8 s: back at their own starts
  expectAt(481 * static_cast<double>(kFrame));
  // Checked apart from expectAt: a new run must begin at the piece's own start, not at the
  // beginning of the path.
  EXPECT_LT(Vector3::Distance(parent.GetChild(1)->position(), loopPath->GetPoint(0.3f)), 0.05f);
  s.world.RunFrames(480);
  expectAt(961 * static_cast<double>(kFrame));
  // Still one tween per piece after two full runs: repeating neither ends a tween nor leaves extra
  // ones behind.
  EXPECT_EQ(s.world.tweens().activeCount(), 3u);
  // Facing along the path.
  const Vector3 dir = loopPath->GetDirection(0.3f + 0.7f * EaseValue(Ease::EaseIn, static_cast<float>(
                                                                      std::fmod(961.0 / 60, 8.0) / 8.0)));
  EXPECT_NEAR(Vector3::Dot(parent.GetChild(1)->forward(), dir), 1.0f, 1e-3f);
}

TEST(CameraPathMove, SlidesTheCameraPathEightUnitsAlongZInTwoSeconds) {
  World world;
  MachineManager* machine = nullptr;
  SplinePath* cameraPath = nullptr;
  {
    World::BuildScope scope(world);
    world.CreateObject("GM")->AddComponent<GameManager>();
    CanvasManager* hud = world.CreateObject("Canvas")->AddComponent<CanvasManager>();
    cameraPath = MakePath(world, "CameraPath");
    cameraPath->transform().SetPosition({1, 2, 3});
    cameraPath->AddFollower(&world.CreateObject("Main Camera")->transform(), 0.5f);
    // The machine is handed no camera path; MoveCameraSpline has to reach it through this
    // component, which is why the scene needs one.
    hud->cameraSpline = cameraPath;
    machine = world.CreateObject("Machine")->AddComponent<MachineManager>();
  }
  world.Step(kFrame);  // frame 1: the move starts at its end, as from Dug
  RoutineHandle h = machine->StartCoroutine(machine->MoveCameraSpline());
  world.RunFrames(59);  // 60 steps: half way
  // The path starts at z = 3 and moves 8 units, so half way is 3 + 4 = 7 and the end is 11.
  EXPECT_NEAR(cameraPath->transform().position().z, 7.0f, 1e-3f);
  world.RunFrames(59);  // 119 frames in all: not quite there
  EXPECT_LT(cameraPath->transform().position().z, 11.0f);
  world.RunFrames(2);  // 121 frames
  EXPECT_EQ(cameraPath->transform().position(), Vector3(1, 2, 11));
  world.RunFrames(10);
  EXPECT_EQ(cameraPath->transform().position(), Vector3(1, 2, 11));
  EXPECT_FALSE(h.running()) << "moves once";
  // The camera rides on the path.
  EXPECT_NEAR(Vector3::Distance(world.Find("Main Camera")->transform().position(), cameraPath->GetPoint(0.5f)), 0,
              1e-4f);
}

TEST(BuildArms, FourSweepsCountTheWallsUpToFour) {
  World world;
  Build* build = nullptr;
  {
    World::BuildScope scope(world);
    build = world.CreateObject("BuildContact")->AddComponent<Build>();
    SplinePath* a1 = MakePath(world, "A1");
    SplinePath* a2 = MakePath(world, "A2");
    a1->AddFollower(&world.CreateObject("H1")->transform());
    a2->AddFollower(&world.CreateObject("H2")->transform());
    build->arm1 = a1;
    build->arm2 = a2;
  }
  world.Step(kStepFrame);
  RoutineHandle h = build->StartCoroutine(build->ControlBuilderArms());
  std::vector<int> turns;
  int last = 0;
  for (int frame = 1; frame <= 120; ++frame) {
    world.Step(kStepFrame);
    // The count goes up where a sweep turns from out to back, so the first change comes after 13
    // steps and the later ones 26 apart.
    if (build->wallBuildValue() != last) turns.push_back(frame);
    last = build->wallBuildValue();
  }
  // Each sweep is 13 steps out and 13 back; a turn every 26 steps.
  EXPECT_EQ(turns, (std::vector<int>{13, 39, 65, 91}));
  EXPECT_EQ(build->wallBuildValue(), 4);
  // The last turn is at 91 and its back half ends 13 steps later, at 104, well within the 120
  // frames.
  EXPECT_FALSE(h.running());
  EXPECT_NEAR(build->arm1->firstFraction(), 0.52f, 1e-4f);
  EXPECT_EQ(build->arm2->firstFraction(), build->arm1->firstFraction());

  build->StartCoroutine(build->ControlBuilderArms());
  // As many frames as the first run, room for four more turns, so a count that was not held at 4
  // would show.
  world.RunFrames(120, kStepFrame);
  EXPECT_EQ(build->wallBuildValue(), 4) << "stops at 4";
}
