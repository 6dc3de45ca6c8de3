// Frames per second of the bare frame loop: 10,000 objects with a ticking
// component, 1,000 running routines and 100 path followers.
#include <benchmark/benchmark.h>

#include "platform/Paths.h"
#include "platform/Scene.h"
#include "platform/Time.h"

using namespace platform;

namespace {

struct Spinner : Component {
  float angle = 0;
  void Update() override { angle += 50.0f * Time::deltaTime(); }
};

// Never finishes: each pass sets the height from the last digit of `i` (1.00 to 1.09), then waits.
// Even `i` waits for the fixed update and odd `i` for the end of the frame, so starting phases 0
// to 999 split the routines evenly between the two waits.
Routine Pulse(Ref<GameObject> target, int phase) {
  for (int i = phase;; ++i) {
    if (target) { auto v = target->transform().localScale(); v.y = 1.0f + 0.01f * static_cast<float>(i % 10); target->transform().SetLocalScale(v); }
    if (i % 2) {
      co_await WaitForEndOfFrame();
    } else {
      co_await WaitForFixedUpdate();
    }
  }
}

void BM_FrameLoop(benchmark::State& state) {
  World world;
  GameObject* root = world.CreateObject("Root");
  std::vector<GameObject*> objects;
  objects.reserve(10000);
  for (int i = 0; i < 10000; ++i) {
    GameObject* g = world.CreateObject("Object", &root->transform());
    g->AddComponent<Spinner>();
    objects.push_back(g);
  }
  for (int i = 0; i < 1000; ++i) objects[i]->GetComponent<Spinner>()->StartCoroutine(Pulse(objects[i], i));
  for (int i = 0; i < 100; ++i) {
    GameObject* p = world.CreateObject("Path");
    auto* path = p->AddComponent<SplinePath>();
    path->anchors = {{0, 0, 0}, {0, 1, 4}, {2, 0, 8}};
    // Followers take objects 5000 to 5099, clear of the pulsing 0 to 999, so no object does both
    // jobs.
    path->AddFollower(&objects[5000 + i]->transform(), 0.0f, true);
  }
  // One step before timing starts keeps first-frame work out of the figure.
  world.Step(1.0f / 60);
  int64_t frames = 0;
  for (auto _ : state) {
    world.Step(1.0f / 60);
    ++frames;
  }
  state.counters["fps"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(BM_FrameLoop)->Unit(benchmark::kMicrosecond);
// Defines main, so a binary that links this file can have no other.
BENCHMARK_MAIN();
