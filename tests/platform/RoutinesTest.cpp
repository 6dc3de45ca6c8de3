// Routine ownership and waits.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "platform/scene.h"
#include "platform/time.h"

using namespace platform;

namespace {

struct Host : Component {};

// Counts its resumes; sets *destroyed when its frame is destroyed.
struct FrameGuard {
  bool* destroyed;
  ~FrameGuard() { *destroyed = true; }
};

Routine Counter(int* count, bool* destroyed) {
  FrameGuard guard{destroyed};
  while (true) {
    ++*count;
    co_await NextFrame();
  }
}

struct Ownership : ::testing::Test {
  World world;
  GameObject* parent = world.CreateObject("Parent");
  GameObject* child = world.CreateObject("Child", &parent->transform());
  Host* host = child->AddComponent<Host>();
  int count = 0;
  bool destroyed = false;
  RoutineHandle handle;

  void SetUp() override {
    handle = host->StartCoroutine(Counter(&count, &destroyed));
    world.RunFrames(3);
    ASSERT_EQ(count, 4);
  }
  void ExpectStoppedForGood() {
    EXPECT_TRUE(destroyed) << "the frame is destroyed when the routine stops";
    EXPECT_FALSE(handle.running());
    int before = count;
    world.RunFrames(5);
    EXPECT_EQ(count, before);
  }
};

}  // namespace

TEST_F(Ownership, StopAllStopsForGood) {
  host->StopAllCoroutines();
  ExpectStoppedForGood();
}

TEST_F(Ownership, DeactivatingAnAncestorStopsForGood) {
  parent->SetActive(false);
  ExpectStoppedForGood();
  parent->SetActive(true);
  world.RunFrames(2);
  EXPECT_EQ(count, 4) << "reactivation does not revive it";
}

TEST_F(Ownership, DestroyingTheOwnerStopsForGood) {
  world.Destroy(host);
  ExpectStoppedForGood();
}

TEST_F(Ownership, DisablingTheComponentDoesNotStopIt) {
  host->SetEnabled(false);
  world.RunFrames(2);
  EXPECT_EQ(count, 6);
  EXPECT_TRUE(handle.running());
}

TEST(Routines, BelongToTheComponentTheyWereStartedOn) {
  World world;
  auto* a = world.CreateObject("A")->AddComponent<Host>();
  auto* b = world.CreateObject("B")->AddComponent<Host>();
  int count = 0;
  bool destroyed = false;
  // The routine is a free function here, but ownership goes to `a`.
  a->StartCoroutine(Counter(&count, &destroyed));
  world.Destroy(b);
  world.RunFrames(2);
  EXPECT_EQ(count, 3);
  world.Destroy(a);
  world.RunFrames(1);
  EXPECT_TRUE(destroyed);
}

TEST(Routines, StoppingItselfWhileRunningIsSafe) {
  World world;
  auto* h = world.CreateObject("H")->AddComponent<Host>();
  int after = 0;
  h->StartCoroutine([](Host* self, int* after) -> Routine {
    co_await NextFrame();
    self->StopAllCoroutines();
    ++*after;  // still runs up to the next wait
    co_await NextFrame();
    ++*after;
  }(h, &after));
  world.RunFrames(4);
  EXPECT_EQ(after, 1);
}

TEST(Routines, StartOnInactiveObjectDoesNotRun) {
  World world;
  auto* g = world.CreateObject("G");
  auto* h = g->AddComponent<Host>();
  g->SetActive(false);
  int count = 0;
  bool destroyed = false;
  RoutineHandle r = h->StartCoroutine(Counter(&count, &destroyed));
  EXPECT_FALSE(r);
  EXPECT_FALSE(r.running());
  g->SetActive(true);
  world.RunFrames(2);
  EXPECT_EQ(count, 0) << "never ran, not even after activation";
  EXPECT_FALSE(destroyed);
}

TEST(Waits, SecondsAreScaledAndStandStillAtTimeScaleZero) {
  World world;
  auto* h = world.CreateObject("H")->AddComponent<Host>();
  bool done = false;
  h->StartCoroutine([](bool* done) -> Routine {
    co_await WaitForSeconds(1.0f);
    *done = true;
  }(&done));
  world.clock().timeScale = 0;
  world.RunFrames(600);
  EXPECT_FALSE(done);
  world.clock().timeScale = 2;
  world.RunFrames(29);  // 0.9667 s of game time
  EXPECT_FALSE(done);
  world.RunFrames(1);  // 1.0 s
  EXPECT_TRUE(done);
}

TEST(Waits, ConditionOperationAndOtherRoutine) {
  struct Op : AsyncOperation {
    void Finish() { MarkDone(); }
  };
  World world;
  auto* h = world.CreateObject("H")->AddComponent<Host>();
  bool flag = false;
  auto op = std::make_shared<Op>();
  std::vector<int> order;
  RoutineHandle first = h->StartCoroutine([](bool* flag, std::vector<int>* order) -> Routine {
    co_await WaitUntil([flag] { return *flag; });
    order->push_back(1);
  }(&flag, &order));
  h->StartCoroutine([](std::shared_ptr<Op> op, std::vector<int>* order) -> Routine {
    co_await WaitFor(op);
    order->push_back(2);
  }(op, &order));
  h->StartCoroutine([](RoutineHandle first, std::vector<int>* order) -> Routine {
    co_await WaitForRoutine(first);
    order->push_back(3);
  }(first, &order));
  world.RunFrames(3);
  EXPECT_TRUE(order.empty());
  op->Finish();
  world.Step(1.0f / 60);
  EXPECT_EQ(order, std::vector<int>{2});
  flag = true;
  world.Step(1.0f / 60);
  // The waiter on the first routine is checked after it in the same pass.
  EXPECT_EQ(order, (std::vector<int>{2, 1, 3}));
}

TEST(Waits, ExceptionEndsOnlyThatRoutine) {
  World world;
  auto* h = world.CreateObject("H")->AddComponent<Host>();
  RoutineHandle r = h->StartCoroutine([]() -> Routine {
    co_await NextFrame();
    throw std::runtime_error("boom");
  }());
  world.RunFrames(2);
  EXPECT_FALSE(r.running());
}
