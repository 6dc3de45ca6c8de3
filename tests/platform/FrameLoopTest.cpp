// The frame loop's order, seen from components and routines, and the timing
// rules (scaled time, fixed physics steps).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/Scene.h"
#include "platform/Time.h"

using namespace platform;

namespace {

// Records every callback and routine resume point into one shared log.
struct Probe : Component {
  // Must be set before the first callback runs, since Say does not check for null. The tests
  // therefore attach probes during a build or on an inactive object, where Awake waits.
  std::vector<std::string>* log = nullptr;
  std::string tag;
  void Say(const std::string& what) { log->push_back(tag + ":" + what); }
  void Awake() override { Say("Awake"); }
  void OnEnable() override { Say("OnEnable"); }
  void Start() override { Say("Start"); }
  void Update() override { Say("Update"); }
  void OnDisable() override { Say("OnDisable"); }
  void OnDestroy() override { Say("OnDestroy"); }
};

// Each co_await hands control back to the world until that point of a frame. The log is passed as
// a pointer, which the coroutine keeps, so the vector must outlive the routine.
Routine Recorder(std::vector<std::string>* log) {
  log->push_back("routine:first");
  co_await WaitForFixedUpdate();
  log->push_back("routine:physics");
  co_await NextFrame();
  log->push_back("routine:frame");
  co_await WaitForEndOfFrame();
  log->push_back("routine:end");
}

}  // namespace

TEST(FrameLoop, CallbacksAndRoutinesFollowTheFrameOrder) {
  World world;
  std::vector<std::string> log;
  GameObject* a = nullptr;
  {
    // Holds back Awake and OnEnable until the scope ends, which leaves time to set the log and tag
    // of both probes.
    World::BuildScope build(world);
    a = world.CreateObject("A");
    auto* pa = a->AddComponent<Probe>();
    pa->log = &log;
    pa->tag = "a";
    auto* pb = world.CreateObject("B")->AddComponent<Probe>();
    pb->log = &log;
    pb->tag = "b";
    EXPECT_TRUE(log.empty()) << "creation waits for the build to end";
  }
  // Each component gets its Awake and OnEnable together before the next one starts; it is not all
  // Awakes first.
  EXPECT_EQ(log, (std::vector<std::string>{"a:Awake", "a:OnEnable", "b:Awake", "b:OnEnable"}));
  log.clear();

  // The routine's first step runs inside the start call.
  a->GetComponent<Probe>()->StartCoroutine(Recorder(&log));
  EXPECT_EQ(log, std::vector<std::string>{"routine:first"});
  log.clear();

  // 0.02 s frames give exactly one physics step per frame.
  world.Step(0.02f);
  // Start comes before the physics step, and a routine waiting for that step resumes ahead of the
  // Updates. It then waits for the next frame, so it says nothing more in this one.
  EXPECT_EQ(log, (std::vector<std::string>{"a:Start", "b:Start", "routine:physics", "a:Update", "b:Update"}));
  log.clear();
  world.Step(0.02f);
  // NextFrame resumes after all Updates, and the end-of-frame wait started there is still met
  // within the same frame.
  EXPECT_EQ(log, (std::vector<std::string>{"a:Update", "b:Update", "routine:frame", "routine:end"}));
  log.clear();

  // Destroy disables at once but puts off OnDestroy to the end of the next step, after the
  // Updates. The log is not cleared in between, so "a:OnDisable" appears in both checks.
  world.Destroy(a);
  EXPECT_EQ(log, std::vector<std::string>{"a:OnDisable"});
  world.Step(0.02f);
  EXPECT_EQ(log, (std::vector<std::string>{"a:OnDisable", "b:Update", "a:OnDestroy"}));
}

TEST(FrameLoop, ComponentOnInactiveObjectWaitsForItsFirstActivation) {
  World world;
  std::vector<std::string> log;
  GameObject* g = world.CreateObject("G");
  // Switched off before the probe is added; otherwise Awake could run while its log is still null.
  g->SetActive(false);
  auto* p = g->AddComponent<Probe>();
  p->log = &log;
  p->tag = "p";
  world.Step(0.02f);
  EXPECT_TRUE(log.empty());
  g->SetActive(true);
  EXPECT_EQ(log, (std::vector<std::string>{"p:Awake", "p:OnEnable"}));
  // Off and on again before any step: this repeats OnDisable and OnEnable but not Awake, and the
  // pending Start still runs just once.
  g->SetActive(false);
  g->SetActive(true);
  world.Step(0.02f);
  EXPECT_EQ(log, (std::vector<std::string>{"p:Awake", "p:OnEnable", "p:OnDisable", "p:OnEnable", "p:Start",
                                           "p:Update"}));
}

TEST(FrameLoop, PhysicsStepsFollowTheScaledAccumulator) {
  struct Case {
    float fps;
    float timeScale;
    int frames;
    // Scaled time divided by the 0.02 s step: 60 frames at 60 fps and scale 2 make 2 s, so 100
    // steps. At scale 1, one second gives 50 steps whatever the frame rate.
    int64_t expectedSteps;
    double gameSeconds;
  };
  const Case cases[] = {
      {30, 1, 30, 50, 1},
      {60, 1, 60, 50, 1},
      {144, 1, 144, 50, 1},
      {60, 0, 60, 0, 0},    // time stands still
      {60, -1, 60, 0, 0},   // a negative scale pauses too: time never runs back
      {60, 2, 60, 100, 2},
  };
  for (const Case& c : cases) {
    World world;
    world.SetTimeScale(c.timeScale);
    world.RunFrames(c.frames, 1.0f / c.fps);
    EXPECT_EQ(world.clock().physicsStepCount, c.expectedSteps) << c.fps << " fps at scale " << c.timeScale;
    // The tolerance allows for rounding, as frame lengths such as 1/144 s have no exact float
    // value and their errors add up.
    EXPECT_NEAR(world.clock().time, c.gameSeconds, 1e-4) << c.fps << " fps at scale " << c.timeScale;
  }
  // Per frame at 30 fps: one or two steps, never zero.
  World world;
  // A frame of about 0.0333 s runs one step and leaves 0.0133 s; the next has 0.0467 s, runs two
  // and leaves 0.0067 s. The remainder must carry over for the total to come out right.
  int64_t before = 0;
  for (int i = 0; i < 30; ++i) {
    world.Step(1.0f / 30);
    int64_t steps = world.clock().physicsStepCount - before;
    before = world.clock().physicsStepCount;
    EXPECT_TRUE(steps == 1 || steps == 2) << "frame " << i << " ran " << steps;
  }
}

TEST(FrameLoop, DeltaTimeIsScaledAndIsTheStepInsideAPhysicsStep) {
  World world;
  struct Reader : Component {
    // Starts at -1, which no delta time can be, so an Update that never ran would fail the check.
    float inUpdate = -1;
    void Update() override { inUpdate = Time::deltaTime(); }
  };
  auto* r = world.CreateObject("R")->AddComponent<Reader>();
  float inStep = -1;
  // The lambda captures nothing and gets the address as an argument on purpose: the closure is a
  // temporary that is gone when the routine resumes, while arguments are copied into the
  // coroutine.
  r->StartCoroutine([](float* out) -> Routine {
    co_await WaitForFixedUpdate();
    *out = Time::deltaTime();
  }(&inStep));
  world.SetTimeScale(0.5f);
  world.Step(0.05f);  // 0.025 s scaled: one step
  EXPECT_FLOAT_EQ(r->inUpdate, 0.025f);
  // Inside a physics step the delta is the fixed 0.02 s, not the frame's 0.025 s; the 0.005 s left
  // over stays in the accumulator.
  EXPECT_FLOAT_EQ(inStep, 0.02f);
  EXPECT_NEAR(world.clock().time, 0.025, 1e-9);
}

namespace {

// Ticks log "tag:Update"; a hook may change the scene from inside the tick.
struct Ticker : Component {
  std::vector<std::string>* log = nullptr;
  std::string tag;
  // Either hook may be empty. They run after the line is logged, so a tick that destroys or
  // disables its own component still shows up once.
  std::function<void()> onStart, onUpdate;
  void Start() override {
    log->push_back(tag + ":Start");
    if (onStart) onStart();
  }
  void Update() override {
    log->push_back(tag + ":Update");
    if (onUpdate) onUpdate();
  }
};

// The log is set only after the component is attached, which works because a Ticker logs from
// Start and Update alone and neither runs inside AddComponent.
Ticker* AddTicker(World& world, std::vector<std::string>& log, const std::string& tag, Transform* parent = nullptr) {
  auto* t = world.CreateObject(tag, parent)->AddComponent<Ticker>();
  t->log = &log;
  t->tag = tag;
  return t;
}

// Clears first, so the result holds this frame's lines only and nothing from the set-up before it.
std::vector<std::string> Frame(World& world, std::vector<std::string>& log) {
  log.clear();
  world.Step(0.02f);
  return log;
}

using Lines = std::vector<std::string>;

struct Silent : Component {};

}  // namespace

TEST(FrameLoop, SwitchedOffSubtreesSkipTheirTicksAndRejoinInCreationOrder) {
  World world;
  std::vector<std::string> log;
  AddTicker(world, log, "a");
  GameObject* group = world.CreateObject("group");
  // b and d share a parent while a and c stand outside it, so creation order differs from a walk
  // of the tree and the expected lists can tell the two apart.
  AddTicker(world, log, "b", &group->transform());
  Ticker* c = AddTicker(world, log, "c");
  AddTicker(world, log, "d", &group->transform());
  EXPECT_EQ(Frame(world, log), (Lines{"a:Start", "b:Start", "c:Start", "d:Start", "a:Update", "b:Update", "c:Update",
                                      "d:Update"}));

  group->SetActive(false);
  EXPECT_EQ(Frame(world, log), (Lines{"a:Update", "c:Update"}));
  group->SetActive(true);
  EXPECT_EQ(Frame(world, log), (Lines{"a:Update", "b:Update", "c:Update", "d:Update"}));

  // Moved under a switched-off object and back; disabled and enabled again.
  GameObject* off = world.CreateObject("off");
  off->SetActive(false);
  c->transform().SetParent(&off->transform());
  EXPECT_EQ(Frame(world, log), (Lines{"a:Update", "b:Update", "d:Update"}));
  // Back at the top level, c ticks between b and d again: its place comes from when it was
  // created, not from when it was last moved.
  c->transform().SetParent(nullptr);
  EXPECT_EQ(Frame(world, log), (Lines{"a:Update", "b:Update", "c:Update", "d:Update"}));
  c->SetEnabled(false);
  EXPECT_EQ(Frame(world, log), (Lines{"a:Update", "b:Update", "d:Update"}));
  c->SetEnabled(true);
  EXPECT_EQ(Frame(world, log), (Lines{"a:Update", "b:Update", "c:Update", "d:Update"}));

  // A component attached while its object is off starts once it is switched on.
  GameObject* late = world.CreateObject("late", &off->transform());
  auto* e = late->AddComponent<Ticker>();
  e->log = &log;
  e->tag = "e";
  EXPECT_EQ(Frame(world, log), (Lines{"a:Update", "b:Update", "c:Update", "d:Update"}));
  off->SetActive(true);
  // e starts ahead of every Update, yet its own Update comes last because it was created last. The
  // four others do not start a second time.
  EXPECT_EQ(Frame(world, log), (Lines{"e:Start", "a:Update", "b:Update", "c:Update", "d:Update", "e:Update"}));
}

TEST(FrameLoop, ChangesMadeByATickApplyToTheRestOfTheSamePass) {
  World world;
  std::vector<std::string> log;
  Ticker* a = AddTicker(world, log, "a");
  Ticker* b = AddTicker(world, log, "b");
  Ticker* c = AddTicker(world, log, "c");
  Ticker* d = AddTicker(world, log, "d");
  // Uses up the Start calls, so the frames below show Updates alone.
  Frame(world, log);

  // Switching off one further on skips it now; switching back on one
  // already passed waits for the next frame; one switched on further on
  // ticks in its turn.
  d->gameObject()->SetActive(false);
  // When b ticks, a has had its turn while c and d are still to come. So a does not tick twice, c
  // is skipped, and d, off until now, ticks in this very frame.
  b->onUpdate = [&] {
    c->gameObject()->SetActive(false);
    a->gameObject()->SetActive(false);
    a->gameObject()->SetActive(true);
    d->gameObject()->SetActive(true);
  };
  EXPECT_EQ(Frame(world, log), (Lines{"a:Update", "b:Update", "d:Update"}));
  b->onUpdate = nullptr;
  c->gameObject()->SetActive(true);

  // A component created by a tick starts next frame, after its creator's
  // whole pass; one created by a Start starts in the same pass.
  bool spawn = true;
  // The flag lets this happen once. The first frame only creates x; in the second, x's Start
  // creates y, whose Start follows in the same pass, and both then update after the older ones.
  a->onUpdate = [&] {
    if (!spawn) return;
    spawn = false;
    AddTicker(world, log, "x")->onStart = [&] { AddTicker(world, log, "y"); };
  };
  EXPECT_EQ(Frame(world, log), (Lines{"a:Update", "b:Update", "c:Update", "d:Update"}));
  EXPECT_EQ(Frame(world, log), (Lines{"x:Start", "y:Start", "a:Update", "b:Update", "c:Update", "d:Update",
                                      "x:Update", "y:Update"}));

  // Destroyed by an earlier tick: no tick; destroying itself: ticks no more.
  a->onUpdate = [&] { world.Destroy(c->gameObject()); };
  // Destroys only the component, not its object. b's line still appears because it was logged
  // before the hook ran; c is destroyed before its turn and logs nothing.
  b->onUpdate = [&] { world.Destroy(b); };
  EXPECT_EQ(Frame(world, log), (Lines{"a:Update", "b:Update", "d:Update", "x:Update", "y:Update"}));
  // The hook must not run again, since the object it would reach through c was destroyed in the
  // frame before.
  a->onUpdate = nullptr;
  EXPECT_EQ(Frame(world, log), (Lines{"a:Update", "d:Update", "x:Update", "y:Update"}));
}

TEST(FrameLoop, ObjectSwitchedBackOnDuringABuildKeepsTicking) {
  World world;
  std::vector<std::string> log;
  Ticker* a = AddTicker(world, log, "a");
  Frame(world, log);
  a->gameObject()->SetActive(false);
  {
    // Activation is held back while a build is open. A component that had already started must
    // still return to the tick list afterwards, without a second Start.
    World::BuildScope build(world);
    a->gameObject()->SetActive(true);
  }
  EXPECT_EQ(Frame(world, log), Lines{"a:Update"});
}

// Random switching, moving, enabling and destroying, checked frame by frame
// against the rule itself: every live, enabled component whose object and
// ancestors are all active ticks, in creation order.
TEST(FrameLoop, TicksMatchTheActiveHierarchyUnderRandomChanges) {
  World world;
  std::vector<std::string> log;
  // Only the size of this list is read, to number the tags; the pointers may go stale. Anything
  // that touches a ticker later goes through refs, which turn up null once it is gone.
  std::vector<Ticker*> tickers;
  std::vector<Ref<Ticker>> refs;
  std::vector<Ref<GameObject>> objects;
  // A fixed seed makes each run take the same path, so a failing frame number can be reproduced.
  uint32_t seed = 12345;
  auto next = [&seed](uint32_t n) {
    // Unsigned overflow wraps, which the generator relies on. The low 8 bits are dropped because
    // they repeat with short periods, and n must not be zero.
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 8) % n;
  };
  // Works the answer out from each object's own flag, up through its parents, without asking the
  // world for its view of what is active.
  auto activeByWalk = [](const GameObject* g) {
    for (const Transform* t = &g->transform(); t; t = t->parent())
      if (!t->gameObject()->activeSelf()) return false;
    return true;
  };
  for (int frame = 0; frame < 400; ++frame) {
    for (int change = 0; change < 4; ++change) {
      GameObject* pick = nullptr;
      std::vector<GameObject*> live;
      // Rebuilt before each change, as the one before may have destroyed objects.
      for (auto& o : objects)
        if (o) live.push_back(o.get());
      if (!live.empty()) pick = live[next(static_cast<uint32_t>(live.size()))];
      switch (next(6)) {
        case 0: {
          Transform* parent = pick && next(2) ? &pick->transform() : nullptr;
          Ticker* t = AddTicker(world, log, "t" + std::to_string(tickers.size()), parent);
          // Components without a tick of their own in between.
          if (next(2)) t->gameObject()->AddComponent<Silent>();
          tickers.push_back(t);
          refs.emplace_back(t);
          objects.emplace_back(t->gameObject());
          break;
        }
        case 1:
        case 2:
          if (pick) pick->SetActive(!pick->activeSelf());
          break;
        case 3:
          if (pick && live.size() > 1) {
            // The new parent may be the picked object itself or one of its descendants. The walk
            // above ends only at a null parent, so the test relies on SetParent never forming a
            // loop.
            GameObject* to = live[next(static_cast<uint32_t>(live.size()))];
            pick->transform().SetParent(next(4) == 0 ? nullptr : &to->transform());
          }
          break;
        case 4:
          if (pick)
            if (Ticker* t = pick->GetComponent<Ticker>()) t->SetEnabled(!t->enabled());
          break;
        case 5:
          // Destroying needs a second draw, so it comes up in one of 18 changes against one in 6
          // for creating, and the scene grows over the run.
          if (pick && next(3) == 0) world.Destroy(pick);
          break;
      }
    }
    Lines expected;
    // New tickers are appended here as they are made, so walking the list gives creation order,
    // whatever the tree looks like by now.
    for (const Ref<Ticker>& r : refs) {
      Ticker* t = r.get();
      if (!t || !t->enabled() || !activeByWalk(t->gameObject())) continue;
      // Compares the component's own answer with the walk before the frame runs, which separates a
      // wrong state from a wrong tick list.
      ASSERT_TRUE(t->isActiveAndEnabled()) << t->tag;
      expected.push_back(t->tag + ":Update");
    }
    log.clear();
    world.Step(0.02f);
    // Tickers new in this frame log a Start as well, so only the Update lines are compared.
    Lines updates;
    for (const std::string& line : log)
      if (line.ends_with(":Update")) updates.push_back(line);
    // Stops at the first frame that differs, since the frames after it would only repeat the same
    // mismatch.
    ASSERT_EQ(updates, expected) << "frame " << frame;
  }
}
