// Spline paths, followers and tweens, on the fixed frame clock.
//
// Frame lengths are powers of two (1/8 s, 1/64 s) so summed frame times are
// exact and a chosen time falls on a frame boundary.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/Scene.h"
#include "platform/Time.h"

namespace platform {
namespace {

constexpr float kFrame = 0.125f;

// Rounds to the nearest frame: 0.875 s is 7 frames and 12 s is 96. Times in the cases should be
// multiples of 1/8 s, or the tween is checked at a slightly different moment.
int FramesFor(double seconds) { return static_cast<int>(std::lround(seconds / kFrame)); }

void ExpectNear(Vector3 actual, Vector3 expected, float tolerance = 1e-3f) {
  EXPECT_NEAR(actual.x, expected.x, tolerance) << "x";
  EXPECT_NEAR(actual.y, expected.y, tolerance) << "y";
  EXPECT_NEAR(actual.z, expected.z, tolerance) << "z";
}

// ---- tween values ------------------------------------------------------------

struct TweenCase {
  std::string name;
  // GoogleTest finds this by argument-dependent lookup and prints the case's name instead of its
  // raw bytes.
  friend void PrintTo(const TweenCase& c, std::ostream* os) { *os << c.name; }
  Ease ease;
  LoopMode loop;
  double at;                      // seconds since the tween was started
  std::optional<float> expected;  // none: nothing applied yet
  int starts;                     // onStart calls so far
  int completes;                  // onComplete calls so far
  bool running;
};

class TweenValueTest : public testing::TestWithParam<TweenCase> {};

// From 10 to 20 over 2 s after a 1 s delay. Ease values used below:
// in(0.25) = 0.109375, in(0.5) = 0.375, out(0.5) = 0.625, out(0.75) = 0.890625.
TEST_P(TweenValueTest, ValueAtTime) {
  const TweenCase& c = GetParam();
  World world;
  // Stays empty until the first apply, which tells "nothing applied yet" from a value that happens
  // to equal the start.
  std::optional<float> value;
  int starts = 0, completes = 0;
  TweenSettings s;
  s.duration = 2;
  s.delay = 1;
  s.ease = c.ease;
  s.loop = c.loop;
  s.onStart = [&] { ++starts; };
  s.onComplete = [&] { ++completes; };
  TweenHandle h = world.tweens().Value(10, 20, s, [&](float v) { value = v; });
  world.RunFrames(FramesFor(c.at), kFrame);

  ASSERT_EQ(value.has_value(), c.expected.has_value());
  if (c.expected) {
    EXPECT_NEAR(*value, *c.expected, 1e-4f);
  }
  EXPECT_EQ(starts, c.starts);
  EXPECT_EQ(completes, c.completes);
  EXPECT_EQ(world.tweens().IsRunning(h), c.running);
}

// The delay counts once, not per run. LoopAfterThreeRuns: 7.5 s less the 1 s delay is 6.5 s, which
// is 0.5 s into the fourth run of 2 s, so 10 + 10 · 0.25 = 12.5. A reverse run mirrors the time
// before easing it. PingPongReverseEaseOut: 2.5 s is a quarter into the second run, mirrored to
// 0.75, and out(0.75) gives 18.90625. A time exactly on the boundary belongs to the next run, so
// Loop shows 10 at 3 s. Looping tweens report one start and no completion.
INSTANTIATE_TEST_SUITE_P(
    Tweens, TweenValueTest,
    testing::Values(
        TweenCase{"DuringDelayNothingApplied", Ease::Linear, LoopMode::None, 0.875, std::nullopt, 0, 0, true},
        TweenCase{"DelayElapsedStartValue", Ease::Linear, LoopMode::None, 1.0, 10.0f, 1, 0, true},
        TweenCase{"LinearQuarter", Ease::Linear, LoopMode::None, 1.5, 12.5f, 1, 0, true},
        TweenCase{"EaseInQuarter", Ease::EaseIn, LoopMode::None, 1.5, 11.09375f, 1, 0, true},
        TweenCase{"EaseInHalf", Ease::EaseIn, LoopMode::None, 2.0, 13.75f, 1, 0, true},
        TweenCase{"EaseOutHalf", Ease::EaseOut, LoopMode::None, 2.0, 16.25f, 1, 0, true},
        TweenCase{"NoneEndsOnEndValue", Ease::EaseOut, LoopMode::None, 3.0, 20.0f, 1, 1, false},
        TweenCase{"NoneLongAfterEnd", Ease::Linear, LoopMode::None, 9.0, 20.0f, 1, 1, false},
        TweenCase{"LoopRestartsAtStart", Ease::Linear, LoopMode::Loop, 3.0, 10.0f, 1, 0, true},
        TweenCase{"LoopAfterThreeRuns", Ease::Linear, LoopMode::Loop, 7.5, 12.5f, 1, 0, true},
        TweenCase{"LoopEaseInAfterThreeRuns", Ease::EaseIn, LoopMode::Loop, 7.5, 11.09375f, 1, 0, true},
        TweenCase{"PingPongAtTurn", Ease::Linear, LoopMode::PingPong, 3.0, 20.0f, 1, 0, true},
        TweenCase{"PingPongFirstReverse", Ease::Linear, LoopMode::PingPong, 3.5, 17.5f, 1, 0, true},
        TweenCase{"PingPongReverseEaseOut", Ease::EaseOut, LoopMode::PingPong, 3.5, 18.90625f, 1, 0, true},
        TweenCase{"PingPongBackAtStart", Ease::Linear, LoopMode::PingPong, 5.0, 10.0f, 1, 0, true},
        TweenCase{"PingPongFifthRunForward", Ease::Linear, LoopMode::PingPong, 9.5, 12.5f, 1, 0, true},
        TweenCase{"PingPongSixthRunReverse", Ease::EaseIn, LoopMode::PingPong, 12.0, 13.75f, 1, 0, true}),
    [](const testing::TestParamInfo<TweenCase>& info) { return info.param.name; });

// A run of 0.71 s is 42.6 frames of 1/60 s; carrying the remainder over keeps
// the phase equal to the summed time modulo the duration, where dropping it
// would lose part of a frame on every run.
TEST(TweenLoops, NoDriftOverManyRuns) {
  for (LoopMode mode : {LoopMode::Loop, LoopMode::PingPong}) {
    World world;
    float value = -1;
    TweenSettings s;
    s.duration = 0.71f;
    s.loop = mode;
    world.tweens().Value(0, 1, s, [&](float v) { value = v; });
    world.RunFrames(6000, 1.0f / 60.0f);  // 140 whole runs and a part
    // The float literal is widened on purpose: the tween holds 0.71 as a float, and over 140 runs
    // the difference from the double 0.71 would add up.
    const double d = 0.71f;
    // Taken from the world's clock and not computed as 6000 / 60, because 1/60 is not exact and
    // the sum of the frames differs slightly.
    const double elapsed = world.clock().time;
    const double runs = std::floor(elapsed / d);
    double phase = (elapsed - runs * d) / d;
    // Runs counted from 0 go backwards when their number is odd, so a phase of 0.2 there means a
    // value of 0.8.
    if (mode == LoopMode::PingPong && std::fmod(runs, 2.0) == 1.0) phase = 1 - phase;
    EXPECT_NEAR(value, phase, 1e-3) << (mode == LoopMode::Loop ? "loop" : "ping-pong");
  }
}

TEST(TweenTime, StandsStillAtTimeScaleZero) {
  World world;
  float value = -1;
  TweenSettings s;
  s.duration = 4;
  // Eight units over 4 s is 2 per second, so the expected values below read directly as twice the
  // scaled seconds.
  TweenHandle h = world.tweens().Value(0, 8, s, [&](float v) { value = v; });
  world.RunFrames(8, kFrame);  // 1 s
  ASSERT_NEAR(value, 2, 1e-5f);

  Time::SetTimeScale(0);
  world.RunFrames(100, kFrame);
  EXPECT_NEAR(value, 2, 1e-5f);
  EXPECT_TRUE(world.tweens().IsRunning(h));

  Time::SetTimeScale(2);
  world.RunFrames(4, kFrame);  // 0.5 s real, 1 s scaled
  EXPECT_NEAR(value, 4, 1e-5f);
}

// A run of no length cannot repeat, so even the looping modes apply the end value once, complete
// once and stop.
TEST(TweenTime, NoDurationJumpsToEnd) {
  for (LoopMode mode : {LoopMode::None, LoopMode::Loop, LoopMode::PingPong}) {
    World world;
    std::vector<float> values;
    int completes = 0;
    TweenSettings s;
    s.duration = 0;
    s.loop = mode;
    s.onComplete = [&] { ++completes; };
    TweenHandle h = world.tweens().Value(3, 7, s, [&](float v) { values.push_back(v); });
    world.RunFrames(3, kFrame);
    // Compares the whole list: a start value of 3 applied first, or a second 7 in a later frame,
    // would fail.
    EXPECT_EQ(values, std::vector<float>{7});
    EXPECT_EQ(completes, 1);
    EXPECT_FALSE(world.tweens().IsRunning(h));
  }
}

// ---- changing the set of tweens from callbacks ------------------------------------

TEST(TweenCallbacks, StartAndStopFromCallbacks) {
  World world;
  TweenSystem& tw = world.tweens();
  TweenSettings once;
  once.duration = 0.25f;

  // A chain: each completion starts the next tween.
  std::vector<float> chain;
  TweenSettings first = once;
  first.onComplete = [&] {
    TweenSettings second = once;
    // The -1 marks the second completion in the same list as the values, so the check also proves
    // that the end value is applied before onComplete runs.
    second.onComplete = [&] { chain.push_back(-1); };
    tw.Value(100, 200, second, [&](float v) { chain.push_back(v); });
  };
  tw.Value(0, 1, first, [&](float v) { chain.push_back(v); });

  // A tween that stops itself and a later one from its apply callback.
  TweenHandle later;
  int selfCalls = 0, laterCalls = 0, selfCompletes = 0;
  TweenSettings looping;
  looping.duration = 1;
  looping.loop = LoopMode::Loop;
  looping.onComplete = [&] { ++selfCompletes; };
  // Declared before it is assigned because the callback refers to it. The handle is filled in by
  // the time it is read, since the callback first runs in a frame and not inside Value.
  TweenHandle self;
  self = tw.Value(0, 1, looping, [&](float) {
    // On the second frame this tween runs before the later one, as it was started first. Stopping
    // both there must leave the rest of that frame's pass intact.
    if (++selfCalls == 2) {
      tw.Stop(self);
      tw.Stop(later);
    }
  });
  later = tw.Value(0, 1, looping, [&](float) { ++laterCalls; });

  world.RunFrames(6, kFrame);
  // Each frame advances by its own length first: 0.5, then the end value 1;
  // the second tween, started in that callback, moves from the next frame on.
  EXPECT_EQ(chain, (std::vector<float>{0.5f, 1, 150, 200, -1}));
  EXPECT_EQ(selfCalls, 2);
  EXPECT_EQ(laterCalls, 1);  // stopped before its second frame's apply
  // Stopping a tween does not count as completing it.
  EXPECT_EQ(selfCompletes, 0);
  EXPECT_EQ(tw.activeCount(), 0u);
}

TEST(TweenCallbacks, StopAllFromCallbackThenStartAgain) {
  World world;
  TweenSystem& tw = world.tweens();
  TweenSettings s;
  s.duration = 1;
  int others = 0;
  TweenHandle restarted;
  tw.Value(0, 1, s, [&](float) {
    // Once the new tween exists, another call must not stop everything again, the new tween
    // included.
    if (restarted) return;
    tw.StopAll();
    // StopAll must end the tweens that existed when it was called and spare one started right
    // after it, although the frame's pass over the tweens is still going on.
    restarted = tw.Value(5, 6, TweenSettings{}, [](float) {});
  });
  for (int i = 0; i < 3; ++i) tw.Value(0, 1, s, [&](float) { ++others; });
  world.RunFrames(2, kFrame);
  // The three others were started after the stopping tween, so they are ended before their first
  // apply.
  EXPECT_EQ(others, 0);
  EXPECT_TRUE(tw.IsRunning(restarted));
  EXPECT_EQ(tw.activeCount(), 1u);
  tw.Stop(restarted);
  EXPECT_FALSE(tw.IsRunning(restarted));
  tw.Stop(restarted);  // a stale handle is harmless
  EXPECT_EQ(tw.activeCount(), 0u);
}

// ---- paths and followers ------------------------------------------------------------

class PathFixture : public testing::Test {
 protected:
  // Must stay the first member: the initializers below run in order of declaration and create
  // their objects in this world.
  World world;
  GameObject* pathObject = world.CreateObject("Path");
  SplinePath* path = pathObject->AddComponent<SplinePath>();
  GameObject* target = world.CreateObject("Target");

  // A square with sides of 10. Closing the loop adds the side from the last anchor back to the
  // first, for a length of about 40.
  void UseSquareLoop() {
    path->anchors = {{0, 0, 0}, {10, 0, 0}, {10, 0, 10}, {0, 0, 10}};
    path->loop = true;
  }
};

struct PlacementCase {
  std::string name;
  friend void PrintTo(const PlacementCase& c, std::ostream* os) { *os << c.name; }
  std::vector<Vector3> anchors;
  bool loop;
  // Share of the path's length, not of its anchors. It may lie outside 0 to 1: an open path holds
  // at its ends, a loop wraps around.
  float fraction;
  Vector3 expected;
};

// Uses WithParamInterface because PathFixture already derives from testing::Test, and
// TestWithParam would bring in a second copy of that base.
class FollowerPlacementTest : public PathFixture, public testing::WithParamInterface<PlacementCase> {};

TEST_P(FollowerPlacementTest, PlacesTargetAndKeepsFraction) {
  const PlacementCase& c = GetParam();
  path->anchors = c.anchors;
  path->loop = c.loop;
  path->AddFollower(&target->transform(), c.fraction);
  world.RunFrames(2, kFrame);
  ExpectNear(target->transform().position(), c.expected, 0.01f);
  // Clamping and wrapping apply to the placement alone. -0.34 and 1.25 must be read back as they
  // were, which is why this compares exactly.
  EXPECT_EQ(path->firstFraction(), c.fraction);  // kept exactly as written
}

const std::vector<Vector3> kLine{{0, 0, 0}, {10, 0, 0}};
// Segments of 1 and 9: measured by anchors, halfway would be x = 1, measured by length it is x =
// 5.
const std::vector<Vector3> kUneven{{0, 0, 0}, {1, 0, 0}, {10, 0, 0}};
const std::vector<Vector3> kSquare{{0, 0, 0}, {10, 0, 0}, {10, 0, 10}, {0, 0, 10}};

// Wrapping in numbers: 1.25 becomes 0.25, the corner (10, 0, 0); -0.25 becomes 0.75, the corner
// (0, 0, 10); -2 becomes 0. With two anchors a loop runs there and back, 20 in all, so 0.75 is 15
// along it and x = 5 on the way back. With no anchor the target goes to the path object's own
// position, with one it stays on that anchor.
INSTANTIATE_TEST_SUITE_P(
    Paths, FollowerPlacementTest,
    testing::Values(PlacementCase{"OpenQuarter", kLine, false, 0.25f, {2.5f, 0, 0}},
                    PlacementCase{"OpenBelowZeroAtStart", kLine, false, -0.34f, {0, 0, 0}},
                    PlacementCase{"OpenAboveOneAtEnd", kLine, false, 1.5f, {10, 0, 0}},
                    // By length, not by anchor: halfway is x = 5, though anchor 1 is at x = 1.
                    PlacementCase{"OpenByArcLength", kUneven, false, 0.5f, {5, 0, 0}},
                    PlacementCase{"OpenUnevenNearEnd", kUneven, false, 0.95f, {9.5f, 0, 0}},
                    // Four equal sides: each corner at a quarter of the length.
                    PlacementCase{"LoopCorner", kSquare, true, 0.25f, {10, 0, 0}},
                    PlacementCase{"LoopHalf", kSquare, true, 0.5f, {10, 0, 10}},
                    PlacementCase{"LoopWrapsAboveOne", kSquare, true, 1.25f, {10, 0, 0}},
                    PlacementCase{"LoopWrapsBelowZero", kSquare, true, -0.25f, {0, 0, 10}},
                    PlacementCase{"LoopNegativeWhole", kSquare, true, -2.0f, {0, 0, 0}},
                    PlacementCase{"LoopTwoAnchorsGoesBack", kLine, true, 0.75f, {5, 0, 0}},
                    PlacementCase{"NoAnchorAtOrigin", {}, false, 0.5f, {0, 0, 0}},
                    PlacementCase{"OneAnchor", {{3, 4, 5}}, true, 0.7f, {3, 4, 5}}),
    [](const testing::TestParamInfo<PlacementCase>& info) { return info.param.name; });

TEST_F(PathFixture, NegativeFractionKeptWhileTargetHoldsAtStart) {
  path->anchors = kLine;
  path->AddFollower(&target->transform(), 0.2f);
  world.RunFrames(1, kFrame);
  // The way the dig cycle pulls a follower back past the start, step by step.
  for (int i = 0; i < 54; ++i) path->SetFirstFraction(path->firstFraction() - 0.01f);
  world.RunFrames(1, kFrame);
  // 0.2 less 54 steps of 0.01. The tolerance allows for the rounding of the repeated float
  // subtraction.
  EXPECT_NEAR(path->firstFraction(), -0.34f, 1e-5f);
  ExpectNear(target->transform().position(), {0, 0, 0});
  // Coming back up moves it only once the fraction is above zero again.
  path->SetFirstFraction(path->firstFraction() + 0.44f);
  world.RunFrames(1, kFrame);
  // -0.34 + 0.44 = 0.1, which is x = 1. Had the stored fraction been held at 0 on the way down,
  // the target would now be at x = 4.4.
  ExpectNear(target->transform().position(), {1, 0, 0}, 0.01f);
}

TEST_F(PathFixture, MovingThePathObjectMovesTheFollower) {
  GameObject* holder = world.CreateObject("Holder");
  pathObject->transform().SetParent(&holder->transform(), false);
  path->anchors = kLine;
  path->AddFollower(&target->transform(), 0.25f);
  world.RunFrames(1, kFrame);
  ExpectNear(target->transform().position(), {2.5f, 0, 0});

  pathObject->transform().SetLocalPosition({0, 0, -4});
  world.RunFrames(1, kFrame);
  ExpectNear(target->transform().position(), {2.5f, 0, -4});

  // A half turn of the parent about y and a doubled scale.
  holder->transform().SetLocalRotation(Quaternion::Euler(0, 180, 0));
  holder->transform().SetLocalScale({2, 2, 2});
  world.RunFrames(1, kFrame);
  // The path point is (2.5, 0, -4) in the holder's space. Doubling gives (5, 0, -8), and a half
  // turn about y negates x and z, giving (-5, 0, 8).
  ExpectNear(target->transform().position(), {-5, 0, 8});
  // The length is measured in world units, so the holder's scale doubles it from 10 to 20.
  EXPECT_NEAR(path->Length(), 20, 1e-3f);
}

// A placed follower is placed again whenever anything it was placed from
// changes, not only when the path itself moves.
TEST(FollowerPlacement, PlacedAgainAfterEveryChangeItDependsOn) {
  // A plain struct and not the fixture, so that every case of the loop below gets a world of its
  // own.
  struct Scene {
    World world;
    GameObject* pathObject = world.CreateObject("Path");
    SplinePath* path = pathObject->AddComponent<SplinePath>();
    GameObject* parent = world.CreateObject("TargetParent");
    GameObject* target = world.CreateObject("Target", &parent->transform());
  };
  struct Case {
    const char* name;
    std::function<void(Scene&)> change;
    Vector3 expected;  // the target's world position after the change and a frame
  };
  // The anchors are a public vector, so the path is not told of an edit and has to notice it by
  // itself. An added anchor at x = 20 doubles the length, which moves the quarter point to x = 5.
  // In the cases where the target or its parent is disturbed, the world position must come back to
  // 2.5, whatever the local position has to be for that.
  const Case cases[] = {
      {"fraction", [](Scene& s) { s.path->SetFirstFraction(0.5f); }, {5, 0, 0}},
      {"anchor edited in place", [](Scene& s) { s.path->anchors[1] = {0, 0, 10}; }, {0, 0, 2.5f}},
      {"anchor added", [](Scene& s) { s.path->anchors.push_back({20, 0, 0}); }, {5, 0, 0}},
      {"target moved by someone else", [](Scene& s) { s.target->transform().SetLocalPosition({7, 7, 7}); },
       {2.5f, 0, 0}},
      {"target's parent moved", [](Scene& s) { s.parent->transform().SetLocalPosition({0, 3, 0}); }, {2.5f, 0, 0}},
      {"target's parent turned",
       [](Scene& s) { s.parent->transform().SetLocalRotation(Quaternion::Euler(0, 90, 0)); }, {2.5f, 0, 0}},
      {"switched off, moved, switched on",
       [](Scene& s) {
         // All of this happens between two frames, so the path sees no frame while switched off
         // and must still notice that it has moved.
         s.pathObject->SetActive(false);
         s.pathObject->transform().SetLocalPosition({0, 1, 0});
         s.pathObject->SetActive(true);
       },
       {2.5f, 1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scene s;
    s.path->anchors = kLine;
    s.path->AddFollower(&s.target->transform(), 0.25f);
    // The second frame runs with nothing changed, so the change below meets a follower that has
    // already settled.
    s.world.RunFrames(2, kFrame);
    ExpectNear(s.target->transform().position(), {2.5f, 0, 0});
    c.change(s);
    s.world.RunFrames(1, kFrame);
    ExpectNear(s.target->transform().position(), c.expected);
  }
}

TEST_F(PathFixture, FaceDirectionTurnsTheTarget) {
  UseSquareLoop();
  GameObject* still = world.CreateObject("Still");
  still->transform().SetLocalRotation(Quaternion::Euler(0, 30, 0));
  // 0.375 of a length of 40 is 15, which is 5 into the second side.
  path->AddFollower(&target->transform(), 0.375f, true);  // middle of the side from (10,0,0) to (10,0,10)
  path->AddFollower(&still->transform(), 0.375f, false);
  world.RunFrames(1, kFrame);
  ExpectNear(target->transform().forward(), {0, 0, 1}, 1e-3f);
  ExpectNear(target->transform().up(), {0, 1, 0}, 1e-3f);
  // This follower was added without facing the direction of travel, so it is moved but keeps its
  // own rotation.
  EXPECT_LT(Quaternion::Angle(still->transform().rotation(), Quaternion::Euler(0, 30, 0)), 0.01f);

  // 0.875 of 40 is 35, the middle of the closing side, where travel runs towards negative z.
  path->followers[0].fraction = 0.875f;  // middle of the side from (0,0,10) back to (0,0,0)
  world.RunFrames(1, kFrame);
  ExpectNear(target->transform().forward(), {0, 0, -1}, 1e-3f);
}

TEST_F(PathFixture, DirectionIsUnitAlongTravel) {
  path->anchors = kUneven;
  // Both ends and a fraction far beyond the open path are included, as a direction taken there
  // could easily come out with no length.
  for (float f : {0.0f, 0.3f, 1.0f, 7.0f}) {
    Vector3 d = path->GetDirection(f);
    EXPECT_NEAR(d.magnitude(), 1, 1e-4f) << f;
    EXPECT_GT(d.x, 0.999f) << f;
  }
  path->anchors.clear();
  pathObject->transform().SetLocalRotation(Quaternion::Euler(0, 90, 0));
  // Without anchors there is no travel to follow, and the path object's own forward is returned
  // instead.
  ExpectNear(path->GetDirection(0.5f), pathObject->transform().forward());
}

TEST_F(PathFixture, DestroyedTargetIsSkipped) {
  path->anchors = kLine;
  GameObject* other = world.CreateObject("Other");
  path->AddFollower(&target->transform(), 0.5f);
  path->AddFollower(&other->transform(), 0.1f);
  world.Destroy(target);
  // Changed after the destruction, so reaching x = 9 proves that the follower behind the dead one
  // is still being placed.
  path->followers[1].fraction = 0.9f;
  world.RunFrames(3, kFrame);
  ExpectNear(other->transform().position(), {9, 0, 0});
  // The entry of the destroyed target stays in the list, so indices such as followers[1] keep
  // their meaning.
  EXPECT_EQ(path->followers.size(), 2u);
}

TEST_F(PathFixture, FirstFractionWithoutFollowerLogsError) {
  CapturingLogSink sink;
  world.SetLogSink(&sink);
  // Reading without a follower gives 0 and logs one error. Setting logs another and adds no
  // follower, which makes the two lines counted below.
  EXPECT_EQ(path->firstFraction(), 0);
  path->SetFirstFraction(0.5f);
  EXPECT_TRUE(path->followers.empty());
  ASSERT_EQ(sink.lines().size(), 2u);
  for (const auto& line : sink.lines()) {
    EXPECT_EQ(line.kind, LogKind::Error);
    EXPECT_NE(line.text.find("\"Path\""), std::string::npos) << line.text;
  }
  // The world belongs to the fixture and outlives the local sink, so it must let go of the pointer
  // before the test returns.
  world.SetLogSink(nullptr);
}

TEST_F(PathFixture, DisabledPathPlacesNothing) {
  path->anchors = kLine;
  path->AddFollower(&target->transform(), 0.5f);
  path->SetEnabled(false);
  world.RunFrames(2, kFrame);
  // The target is still where it was created, at the origin, and not at the x = 5 that its
  // fraction asks for.
  ExpectNear(target->transform().position(), {0, 0, 0});
  path->SetEnabled(true);
  world.RunFrames(1, kFrame);
  ExpectNear(target->transform().position(), {5, 0, 0});
}

// ---- tweens along paths ----------------------------------------------------------------

TEST_F(PathFixture, LoopingTweenOnLoopPathWrapsBackToStart) {
  UseSquareLoop();
  TweenSettings s;
  s.duration = 8;
  s.ease = Ease::EaseIn;
  s.loop = LoopMode::Loop;
  // Goes from fraction 0.3 to 1 and turns the target along the path.
  world.tweens().MoveAlongPath(&target->transform(), path, 0.3f, 1.0f, true, s);
  Transform& t = target->transform();

  world.RunFrames(1, 1.0f / 64);
  ExpectNear(t.position(), path->GetPoint(0.3f));

  world.RunFrames(64 * 4 - 1, 1.0f / 64);  // 4 s: 0.3 + 0.7 · in(0.5)
  // The frame above and these 255 make 256 frames of 1/64 s, or 4 s: half of the run. in(0.5) =
  // 0.375, and 0.3 + 0.7 · 0.375 = 0.5625.
  ExpectNear(t.position(), path->GetPoint(0.5625f));
  ExpectNear(t.forward(), path->GetDirection(0.5625f));

  world.RunFrames(64 * 4 - 1, 1.0f / 64);  // one frame before 8 s: nearly fraction 1, the path's start
  ExpectNear(t.position(), {0, 0, 0}, 0.1f);

  world.RunFrames(1, 1.0f / 64);  // 8 s: the next run starts at 0.3 again
  ExpectNear(t.position(), path->GetPoint(0.3f));
  // Makes sure the check above means something: if the point at 0.3 lay near the path's start, a
  // target left there would pass as well.
  EXPECT_GT(Vector3::Distance(path->GetPoint(0.3f), {0, 0, 0}), 5.0f);
  EXPECT_EQ(world.tweens().activeCount(), 1u);
}

TEST_F(PathFixture, TweenOnOpenPathClampsFractions) {
  path->anchors = kLine;
  TweenSettings s;
  s.duration = 2;
  // The fractions are clamped where the target is placed, not at the ends of the tween. With the
  // ends cut to 0 and 1 beforehand, the first sample would be x = 2.5 and not 0.
  world.tweens().MoveAlongPath(&target->transform(), path, -1.0f, 2.0f, false, s);
  std::vector<float> xs;
  for (int i = 0; i < 4; ++i) {
    world.RunFrames(4, kFrame);  // every 0.5 s
    xs.push_back(target->transform().position().x);
  }
  // Fractions -0.25, 0.5, 1.25 and the end value 2.
  ASSERT_EQ(xs.size(), 4u);
  EXPECT_NEAR(xs[0], 0, 1e-3f);
  EXPECT_NEAR(xs[1], 5, 1e-2f);
  EXPECT_NEAR(xs[2], 10, 1e-3f);
  EXPECT_NEAR(xs[3], 10, 1e-3f);
  EXPECT_EQ(world.tweens().activeCount(), 0u);
}

TEST_F(PathFixture, TweenFollowsThePathWhenItMoves) {
  path->anchors = kLine;
  TweenSettings s;
  s.duration = 4;
  // Start and end are the same fraction, so any movement of the target can only come from the path
  // object.
  world.tweens().MoveAlongPath(&target->transform(), path, 0.5f, 0.5f, false, s);
  world.RunFrames(1, kFrame);
  ExpectNear(target->transform().position(), {5, 0, 0});
  pathObject->transform().SetLocalPosition({0, 3, 0});
  world.RunFrames(1, kFrame);
  ExpectNear(target->transform().position(), {5, 3, 0});
}

struct EndCase {
  std::string name;
  friend void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }
  bool destroyTarget;  // otherwise the path's object
  // Read only when destroyTarget is false.
  bool componentOnly;  // destroy only the path component
};

class TweenEndTest : public PathFixture, public testing::WithParamInterface<EndCase> {};

TEST_P(TweenEndTest, EndsSilentlyWhenTargetOrPathIsDestroyed) {
  const EndCase& c = GetParam();
  path->anchors = kLine;
  int completes = 0;
  TweenSettings s;
  s.duration = 4;
  // A looping tween does not complete by itself, so if it is found ended below, the destruction
  // ended it.
  s.loop = LoopMode::PingPong;
  s.onComplete = [&] { ++completes; };
  TweenHandle h = world.tweens().MoveAlongPath(&target->transform(), path, 0, 1, true, s);
  world.RunFrames(4, kFrame);
  ASSERT_TRUE(world.tweens().IsRunning(h));
  const Vector3 before = target->transform().position();

  if (c.destroyTarget)
    world.Destroy(target);
  else if (c.componentOnly)
    world.Destroy(path);
  else
    world.Destroy(pathObject);
  world.RunFrames(3, kFrame);  // the destroyed objects are freed meanwhile
  // The tween has to notice the loss on its own: nothing here stops it, and its callback for
  // completion must stay silent.
  EXPECT_FALSE(world.tweens().IsRunning(h));
  EXPECT_EQ(world.tweens().activeCount(), 0u);
  EXPECT_EQ(completes, 0);
  // Skipped when the target was destroyed, because the pointer then leads to a freed object. In
  // the other cases the target stays where the last apply put it.
  if (!c.destroyTarget) ExpectNear(target->transform().position(), before);
}

INSTANTIATE_TEST_SUITE_P(Paths, TweenEndTest,
                         testing::Values(EndCase{"Target", true, false}, EndCase{"PathObject", false, false},
                                         EndCase{"PathComponent", false, true}),
                         [](const testing::TestParamInfo<EndCase>& info) { return info.param.name; });

TEST_F(PathFixture, MoveAlongPathNeedsTargetAndPath) {
  CapturingLogSink sink;
  world.SetLogSink(&sink);
  // A tween that was not started gives back an empty handle, which tests as false, and adds
  // nothing to the active count.
  EXPECT_FALSE(world.tweens().MoveAlongPath(nullptr, path, 0, 1, false, {}));
  EXPECT_FALSE(world.tweens().MoveAlongPath(&target->transform(), nullptr, 0, 1, false, {}));
  EXPECT_TRUE(sink.Contains(LogKind::Error, "Tween along a path not started"));
  EXPECT_EQ(world.tweens().activeCount(), 0u);
  // Detached for the same reason as in the other log test: the sink ends before the world does.
  world.SetLogSink(nullptr);
}

}  // namespace
}  // namespace platform
