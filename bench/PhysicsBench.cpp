// Time of one physics step over a tunnel's worth of colliders: layers with
// their floors, contact volumes and bridges, loose pieces released long ago
// and lying on the floors, and a machine whose contact volumes move every
// step, as while digging. The second argument adds dug layers switched off
// and kept in the row, as the game keeps them.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "platform/Physics.h"
#include "platform/Scene.h"

using namespace platform;

namespace {

BoxCollider* AddBox(GameObject* g, Vector3 size, bool trigger) {
  auto* c = g->AddComponent<BoxCollider>();
  c->size = size;
  c->isTrigger = trigger;
  return c;
}

GameObject* Make(World& w, const char* name, Transform* parent, Vector3 at) {
  GameObject* g = w.CreateObject(name, parent);
  g->transform().SetLocalPosition(at);
  return g;
}

/// One layer, 4 units long along −z; `released` of its loose pieces fall.
GameObject* Layer(World& w, float z, int released) {
  GameObject* root = Make(w, "TunnelLayer", nullptr, {0, 0, z});
  Transform* r = &root->transform();
  AddBox(root, {4.4f, 4.0f, 3.6f}, true);
  AddBox(Make(w, "Floor", r, {0, -1.6f, 0}), {4.2f, 0.2f, 4.0f}, false);
  AddBox(Make(w, "FakeLayer", r, {0, 0.2f, 1.2f}), {3.8f, 3.6f, 0.6f}, true);
  AddBox(Make(w, "BuildSpot", r, {0, -1.2f, 1.4f}), {1.0f, 0.6f, 0.6f}, true);
  for (int i = 0; i < 3; ++i) {
    GameObject* bridge = Make(w, "Bridge", r, {-1.2f + 1.2f * static_cast<float>(i), 1.8f, 0});
    AddBox(bridge, {1.0f, 0.2f, 3.8f}, false);
    bridge->AddComponent<Rigidbody>();
  }
  for (int i = 0; i < 6; ++i) {
    float x = -1.5f + 0.6f * static_cast<float>(i);
    GameObject* piece = Make(w, "Cylinder.087", r, {x, -1.25f, -1.0f + 0.4f * static_cast<float>(i % 3)});
    AddBox(piece, {0.3f, 0.4f, 0.3f}, false);
    piece->AddComponent<Rigidbody>()->SetKinematic(i >= released);
  }
  return root;
}

struct Machine {
  GameObject* body = nullptr;
  std::vector<GameObject*> arms;
};

Machine BuildMachine(World& w) {
  Machine m;
  m.body = Make(w, "Body", nullptr, {0, -0.7f, 2});
  m.body->AddComponent<Rigidbody>();
  Transform* b = &m.body->transform();
  AddBox(Make(w, "BuildContact", b, {0, -0.5f, 0.5f}), {0.4f, 0.4f, 0.4f}, true);
  GameObject* drill = Make(w, "Drill", b, {0, 0.9f, -1.6f});
  drill->AddComponent<SphereCollider>()->isTrigger = true;
  for (int i = 0; i < 4; ++i) {
    GameObject* arm = Make(w, "Arm", b, {i % 2 ? 1.2f : -1.2f, -0.5f, -0.6f});
    auto* s = arm->AddComponent<SphereCollider>();
    s->radius = 0.3f;
    s->isTrigger = true;
    m.arms.push_back(arm);
  }
  return m;
}

void BM_PhysicsStep(benchmark::State& state) {
  const int layers = static_cast<int>(state.range(0));
  const int retired = static_cast<int>(state.range(1));
  World world;
  for (int i = 0; i < retired; ++i) Layer(world, 4.0f * static_cast<float>(i + 1), 0)->SetActive(false);
  for (int i = 0; i < layers; ++i) Layer(world, -4.0f * static_cast<float>(i), 3);
  Machine machine = BuildMachine(world);
  PhysicsWorld& physics = world.physics();

  // The machine drives back and forth over the layers; its arms sweep.
  int64_t step = 0;
  auto move = [&] {
    float t = static_cast<float>(step++) * 0.02f;
    float span = 4.0f * static_cast<float>(layers - 1);
    float z = 2 - span * 0.5f * (1 - std::cos(t * 0.2f));
    { auto v = machine.body->transform().localPosition(); v.z = z; machine.body->transform().SetLocalPosition(v); }
    for (size_t i = 0; i < machine.arms.size(); ++i)
      { auto v = machine.arms[i]->transform().localPosition(); v.z = -0.6f - 1.5f * (1 + std::sin(t * 2 + static_cast<float>(i))); machine.arms[i]->transform().SetLocalPosition(v); }
  };
  // Six seconds: the released pieces land and come to rest.
  for (int i = 0; i < 300; ++i) {
    move();
    physics.Step(0.02f);
  }
  for (auto _ : state) {
    move();
    physics.Step(0.02f);
  }
  state.counters["colliders"] = physics.colliderCount();
  state.counters["steps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

}  // namespace

// 17 layers are switched on in the running game; 51 released pieces lie on them.
BENCHMARK(BM_PhysicsStep)->Args({17, 0})->Args({17, 1000})->Unit(benchmark::kMicrosecond);
