// Routine ownership and waits.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "platform/Log.h"
#include "platform/Scene.h"
#include "platform/internal/Scheduler.h"
#include "platform/Time.h"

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
  world.SetTimeScale(0);
  world.RunFrames(600);
  EXPECT_FALSE(done);
  world.SetTimeScale(2);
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

namespace {

// A component whose routines read its own members after every wait, the way
// the game's member routines do.
struct Ticker : Component {
  int ticks = 0;
  int* seen = nullptr;  // outlives the component, so the test can read it
  bool* frameGone = nullptr;

  Routine Tick() {
    FrameGuard guard{frameGone};
    while (true) {
      *seen = ++ticks;
      co_await NextFrame();
    }
  }
  Routine TickWhenAsked() {
    FrameGuard guard{frameGone};
    while (true) {
      auto asked = [this] { return ticks >= 0; };
      co_await WaitUntil(asked);
      *seen = ++ticks;
    }
  }
  Routine TickOnPhysics() {
    FrameGuard guard{frameGone};
    while (true) {
      co_await WaitForFixedUpdate();
      *seen = ++ticks;
    }
  }
  Routine TickAtEndOfFrame() {
    FrameGuard guard{frameGone};
    while (true) {
      co_await WaitForEndOfFrame();
      *seen = ++ticks;
    }
  }
};

// A free routine runs on the engine object it is handed first.
Routine TickOn(Ticker* t) {
  FrameGuard guard{t->frameGone};
  while (true) {
    co_await NextFrame();
    *t->seen = ++t->ticks;
  }
}

}  // namespace

// A member routine of one component started on another used to keep running
// on a freed `this` once its own component was destroyed (and a WaitUntil
// condition capturing `this` was evaluated on it). The sanitizer build catches
// any access; the plain build checks the routine stops and its frame goes.
TEST(Routines, StopWhenTheirOwnObjectDies) {
  struct Case {
    const char* name;
    Routine (*start)(Ticker*);
  };
  const Case cases[] = {
      {"next frame", [](Ticker* t) { return t->Tick(); }},
      {"condition reading this", [](Ticker* t) { return t->TickWhenAsked(); }},
      {"physics step", [](Ticker* t) { return t->TickOnPhysics(); }},
      {"end of frame", [](Ticker* t) { return t->TickAtEndOfFrame(); }},
      {"free routine handed the object", [](Ticker* t) { return TickOn(t); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    World world;
    auto* a = world.CreateObject("A")->AddComponent<Ticker>();
    auto* b = world.CreateObject("B")->AddComponent<Host>();
    int seen = 0;
    bool frameGone = false;
    a->seen = &seen;
    a->frameGone = &frameGone;
    RoutineHandle r = b->StartCoroutine(c.start(a));
    world.RunFrames(3);
    ASSERT_GT(seen, 0) << "runs while its object lives";
    world.Destroy(a->gameObject());
    world.RunFrames(1);  // the object's memory is freed at this frame's end
    const int atDeath = seen;
    world.RunFrames(3);
    EXPECT_EQ(seen, atDeath) << "never resumed on a destroyed object";
    EXPECT_TRUE(frameGone) << "its frame is destroyed, so its locals' destructors ran";
    EXPECT_FALSE(r.running());
    EXPECT_EQ(world.scheduler().activeCount(), 0u);
  }
}

// Destroying only the component (not its object) stops its routines too, and
// a routine of a live object on a live owner is left alone.
TEST(Routines, OwnObjectAndOwnerBothBindTheRoutine) {
  World world;
  auto* a = world.CreateObject("A")->AddComponent<Ticker>();
  auto* b = world.CreateObject("B")->AddComponent<Host>();
  auto* keep = world.CreateObject("Keep")->AddComponent<Ticker>();
  int seenA = 0, seenKeep = 0;
  bool goneA = false, goneKeep = false;
  a->seen = &seenA;
  a->frameGone = &goneA;
  keep->seen = &seenKeep;
  keep->frameGone = &goneKeep;
  b->StartCoroutine(a->Tick());
  b->StartCoroutine(keep->Tick());
  world.RunFrames(2);
  world.Destroy(a);
  world.RunFrames(3);
  EXPECT_TRUE(goneA);
  EXPECT_FALSE(goneKeep);
  EXPECT_EQ(seenKeep, 6);
  world.Destroy(b);
  world.RunFrames(1);
  EXPECT_TRUE(goneKeep) << "the owner's death still stops it";
}

// Awaiting outside a routine is a programming error: debug builds stop at it;
// release builds log it, register nothing, and the frame loop carries on.
TEST(Routines, AwaitingOutsideARoutineAssertsInDebugAndLogsInRelease) {
  World world;
  CapturingLogSink sink;
  world.SetLogSink(&sink);
  int steps = 0;
  Routine loose = [](int* steps) -> Routine {
    ++*steps;
    co_await NextFrame();
    ++*steps;
  }(&steps);
  Routine::Handle h = loose.Release();
  EXPECT_DEBUG_DEATH(h.resume(), "outside a routine");
#ifdef NDEBUG
  EXPECT_EQ(steps, 1);
  ASSERT_EQ(sink.lines().size(), 1u);
  EXPECT_EQ(sink.lines()[0].kind, LogKind::Error);
  EXPECT_NE(sink.lines()[0].text.find("NextFrame awaited outside a routine"), std::string::npos);
  world.RunFrames(3);
  EXPECT_EQ(steps, 1) << "nothing registered it, so nothing resumes it";
#endif
  h.destroy();
  world.SetLogSink(nullptr);
}
