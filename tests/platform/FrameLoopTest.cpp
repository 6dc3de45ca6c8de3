// The frame loop's order, seen from components and routines, and the timing
// rules (scaled time, fixed physics steps).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/scene.h"
#include "platform/time.h"

using namespace platform;

namespace {

// Records every callback and routine resume point into one shared log.
struct Probe : Component {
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
  EXPECT_EQ(log, (std::vector<std::string>{"a:Awake", "a:OnEnable", "b:Awake", "b:OnEnable"}));
  log.clear();

  // The routine's first step runs inside the start call.
  a->GetComponent<Probe>()->StartCoroutine(Recorder(&log));
  EXPECT_EQ(log, std::vector<std::string>{"routine:first"});
  log.clear();

  // 0.02 s frames give exactly one physics step per frame.
  world.Step(0.02f);
  EXPECT_EQ(log, (std::vector<std::string>{"a:Start", "b:Start", "routine:physics", "a:Update", "b:Update"}));
  log.clear();
  world.Step(0.02f);
  EXPECT_EQ(log, (std::vector<std::string>{"a:Update", "b:Update", "routine:frame", "routine:end"}));
  log.clear();

  world.Destroy(a);
  EXPECT_EQ(log, std::vector<std::string>{"a:OnDisable"});
  world.Step(0.02f);
  EXPECT_EQ(log, (std::vector<std::string>{"a:OnDisable", "b:Update", "a:OnDestroy"}));
}

TEST(FrameLoop, ComponentOnInactiveObjectWaitsForItsFirstActivation) {
  World world;
  std::vector<std::string> log;
  GameObject* g = world.CreateObject("G");
  g->SetActive(false);
  auto* p = g->AddComponent<Probe>();
  p->log = &log;
  p->tag = "p";
  world.Step(0.02f);
  EXPECT_TRUE(log.empty());
  g->SetActive(true);
  EXPECT_EQ(log, (std::vector<std::string>{"p:Awake", "p:OnEnable"}));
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
    int64_t expectedSteps;
  };
  const Case cases[] = {
      {30, 1, 30, 50},    // 1 s of game time
      {60, 1, 60, 50},    // 1 s
      {144, 1, 144, 50},  // 1 s
      {60, 0, 60, 0},     // time stands still
      {60, 2, 60, 100},   // 2 s of game time
  };
  for (const Case& c : cases) {
    World world;
    world.clock().timeScale = c.timeScale;
    world.RunFrames(c.frames, 1.0f / c.fps);
    EXPECT_EQ(world.clock().physicsStepCount, c.expectedSteps) << c.fps << " fps at scale " << c.timeScale;
  }
  // Per frame at 30 fps: one or two steps, never zero.
  World world;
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
    float inUpdate = -1;
    void Update() override { inUpdate = Time::deltaTime(); }
  };
  auto* r = world.CreateObject("R")->AddComponent<Reader>();
  float inStep = -1;
  r->StartCoroutine([](float* out) -> Routine {
    co_await WaitForFixedUpdate();
    *out = Time::deltaTime();
  }(&inStep));
  world.clock().timeScale = 0.5f;
  world.Step(0.05f);  // 0.025 s scaled: one step
  EXPECT_FLOAT_EQ(r->inUpdate, 0.025f);
  EXPECT_FLOAT_EQ(inStep, 0.02f);
  EXPECT_NEAR(world.clock().time, 0.025, 1e-9);
}
