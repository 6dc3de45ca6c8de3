// Scene objects, transforms, weak references, scenes and templates.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Resources.h"
#include "platform/Scene.h"

using namespace platform;

namespace {

// Checks the scene layer's observable rules: how transforms compose, when destroyed objects
// disappear, how lookups treat inactive objects, and how scenes and templates build their
// contents. Tests that need a scene make their own World on the stack, create objects through it
// and read the results back. Timing matters throughout: Destroy makes weak references read absent
// at once, while freeing the memory and performing a queued scene load wait for World::Step. The
// last test needs the opposite setup, with no World alive when it starts.
constexpr float kTol = 1e-4f;

// Compares each axis separately, within kTol, because rotated and scaled positions rarely come out
// exact in floats; the label shows which check failed.
void ExpectNear(Vector3 a, Vector3 b, const char* what) {
  EXPECT_NEAR(a.x, b.x, kTol) << what;
  EXPECT_NEAR(a.y, b.y, kTol) << what;
  EXPECT_NEAR(a.z, b.z, kTol) << what;
}

struct Marker : Component {
  int value = 0;
};

// An interface that both a component and a plain object implement.
struct Listener {
  virtual ~Listener() = default;
  virtual void Heard() = 0;
};
// Listener is the second base, so a Listener pointer to this object generally differs in address
// from the component pointer. The interface reference test depends on that conversion.
struct ListeningComponent : Component, Listener {
  int heard = 0;
  void Heard() override { ++heard; }
};
struct PlainListener : Listener {
  void Heard() override {}
};

}  // namespace

TEST(Transform, WorldPlacementThroughParents) {
  World world;
  Transform& p = world.CreateObject("P")->transform();
  Transform& c = world.CreateObject("C", &p)->transform();
  p.SetLocalPosition({1, 2, 3});
  p.SetLocalRotation(Quaternion::Euler(0, 90, 0));
  p.SetLocalScale({2, 2, 2});
  c.SetLocalPosition({0, 0, 1});
  ExpectNear(c.position(), {3, 2, 3}, "child world position");  // +z turned to +x, doubled

  // Writing a world position has to undo the parent's placement. Here the offset (-1, -2, -3) is
  // turned back by 90 degrees and halved, giving a local position of (1.5, -1, -0.5).
  c.SetPosition({0, 0, 0});
  ExpectNear(c.position(), {0, 0, 0}, "world position written back");
  ExpectNear(c.eulerAngles(), {0, 90, 0}, "inherited rotation");
}

TEST(Transform, ReparentingKeepsTheWorldPlacement) {
  World world;
  Transform& a = world.CreateObject("A")->transform();
  Transform& b = world.CreateObject("B")->transform();
  Transform& c = world.CreateObject("C", &a)->transform();
  a.SetLocalPosition({5, 0, 0});
  a.SetLocalRotation(Quaternion::Euler(0, 0, 45));
  b.SetLocalPosition({0, -3, 2});
  c.SetLocalPosition({1, 1, 0});
  // Taken before any reparenting, since both world readings are computed through the current
  // parent.
  Vector3 before = c.position();
  Vector3 eulerBefore = c.eulerAngles();
  // With true, the local values are recomputed. The child sits at about (5, 1.414, 0), so under b,
  // which is unrotated at (0, -3, 2), its local position becomes about (5, 4.414, -2).
  c.SetParent(&b, true);
  ExpectNear(c.position(), before, "position kept");
  ExpectNear(c.eulerAngles(), eulerBefore, "rotation kept");
  EXPECT_EQ(b.childCount(), 1);
  EXPECT_EQ(a.childCount(), 0);

  Vector3 local = c.localPosition();
  c.SetParent(&a, false);
  ExpectNear(c.localPosition(), local, "without keeping, the local placement stays");
  ExpectNear(c.position(), a.TransformPoint(local), "and the world placement follows the new parent");
}

TEST(Transform, EulerAnglesRoundTripInDegrees) {
  const Vector3 cases[] = {{0, 0, 0}, {30, 0, 0}, {0, 250, 0}, {0, 0, 300}, {10, 20, 30}, {80, 45, 10}};
  for (Vector3 e : cases) {
    Vector3 back = Quaternion::Euler(e).eulerAngles();
    // Different angle triples can describe the same rotation, so the rotations are compared rather
    // than the numbers.
    Quaternion q1 = Quaternion::Euler(e), q2 = Quaternion::Euler(back);
    EXPECT_LT(Quaternion::Angle(q1, q2), 0.05f) << e.x << "," << e.y << "," << e.z;
    // Angles read back must lie in [0, 360): an input of 300 may not return as -60.
    for (float v : {back.x, back.y, back.z}) {
      EXPECT_GE(v, 0.0f);
      EXPECT_LT(v, 360.0f);
    }
  }
}

TEST(Transform, ChildOrderAndLastSibling) {
  World world;
  Transform& root = world.CreateObject("Root")->transform();
  for (const char* n : {"a", "b", "c"}) world.CreateObject(n, &root);
  root.GetChild(0)->SetAsLastSibling();
  std::vector<std::string> names;
  for (Transform* t : root.children()) names.push_back(t->gameObject()->name);
  EXPECT_EQ(names, (std::vector<std::string>{"b", "c", "a"}));
  // Three children occupy indexes 0 to 2, so 3 is the first one past the end and yields null
  // rather than failing.
  EXPECT_EQ(root.GetChild(3), nullptr);
  EXPECT_EQ(root.Find("c"), root.GetChild(1));
}

TEST(Scene, WeakReferencesReadAbsentOnceDestroyed) {
  World world;
  GameObject* g = world.CreateObject("G");
  GameObject* child = world.CreateObject("Child", &g->transform());
  // The references cover a parent, a component on its child and the child's transform, so
  // destroying the parent alone must clear all three.
  Ref<GameObject> rg = g;
  Ref<Marker> rm = child->AddComponent<Marker>();
  Ref<Transform> rt = &child->transform();
  world.Destroy(g);
  EXPECT_FALSE(rg) << "absent at once";
  EXPECT_FALSE(rm) << "children's components too";
  EXPECT_FALSE(rt);
  world.Step(0.02f);
  EXPECT_EQ(rg.get(), nullptr);
  EXPECT_EQ(world.objectCount(), 0u);
}

TEST(Scene, WeakReferencesThroughAnInterface) {
  World world;
  auto* component = world.CreateObject("C")->AddComponent<ListeningComponent>();
  // Lives on the stack outside the World, which therefore can't report its end; a reference to it
  // stays set whatever happens to the scene.
  PlainListener plain;
  Ref<Listener> toComponent = component;
  Ref<Listener> toPlain = &plain;
  Ref<Listener> none;
  EXPECT_EQ(toComponent.get(), static_cast<Listener*>(component));
  EXPECT_EQ(toPlain.get(), &plain) << "a plain implementer is an ordinary pointer";
  EXPECT_FALSE(none);
  world.Destroy(component->gameObject());
  EXPECT_FALSE(toComponent) << "an engine object behind the interface reads absent once destroyed";
  world.Step(0.02f);
  EXPECT_EQ(toComponent.get(), nullptr);
  EXPECT_EQ(toPlain.get(), &plain);
}

TEST(Scene, WhileAliveCallsOnlyALiveObject) {
  World world;
  auto* a = world.CreateObject("A")->AddComponent<ListeningComponent>();
  // Kept outside the component so it can still be read after the component is freed.
  int values = 0;
  auto member = WhileAlive(a, &ListeningComponent::Heard);
  // The callable gets the live object as its first parameter, and the caller passes only the
  // remaining arguments.
  auto withArgs = WhileAlive(a, [&values](ListeningComponent& self, int v) {
    ++self.heard;
    values += v;
  });
  member();
  withArgs(5);
  EXPECT_EQ(a->heard, 2);
  EXPECT_EQ(values, 5);
  world.Destroy(a);
  world.Step(0.02f);  // frees it: a call now must not touch it
  member();
  withArgs(7);
  // Had the second call gone through, 7 would have been added and this would be 12.
  EXPECT_EQ(values, 5);
}

TEST(Scene, FindReturnsActiveObjectsOnly) {
  World world;
  // Created first under the same name, so a lookup that ignored the active state could return this
  // one instead.
  GameObject* hidden = world.CreateObject("GM");
  hidden->SetActive(false);
  GameObject* shown = world.CreateObject("GM");
  shown->AddComponent<Marker>()->value = 7;
  EXPECT_EQ(world.Find("GM"), shown);
  EXPECT_EQ(world.FindObjectOfType<Marker>()->value, 7);
  shown->SetActive(false);
  EXPECT_EQ(world.Find("GM"), nullptr);
  EXPECT_EQ(world.FindObjectOfType<Marker>(), nullptr);
}

TEST(Scene, LoadKeepsOnlySurvivorsAndBuildsInOrder) {
  World world;
  std::vector<std::string> built;
  world.RegisterScene(0, "First", [&](World& w) {
    GameObject* sdk = w.CreateObject("SDK");
    w.DontDestroyOnLoad(sdk);
    w.CreateObject("Popup");
    built.push_back("first");
  });
  world.RegisterScene(1, "Game", [&](World& w) {
    w.CreateObject("GM");
    built.push_back("game");
  });
  // Builds scene 0 within the call, unlike LoadScene below, which only queues scene 1 until the
  // step.
  world.LoadSceneNow(0);
  world.LoadScene(1);
  EXPECT_NE(world.Find("Popup"), nullptr) << "a load waits for the frame's end";
  world.Step(0.02f);
  EXPECT_EQ(world.activeSceneIndex(), 1);
  EXPECT_NE(world.Find("SDK"), nullptr);
  EXPECT_EQ(world.Find("Popup"), nullptr);
  EXPECT_NE(world.Find("GM"), nullptr);
  EXPECT_EQ(built, (std::vector<std::string>{"first", "game"}));
}

TEST(Scene, TemplatesBuildFreshWiredTrees) {
  World world;
  world.resources().RegisterTemplate("Things/Pair", [](World& w) {
    GameObject* root = w.CreateObject("Pair");
    GameObject* part = w.CreateObject("Part", &root->transform());
    auto* m = root->AddComponent<Marker>();
    m->value = 1;
    part->AddComponent<Marker>()->value = 2;
    return root;
  });
  EXPECT_EQ(world.resources().LoadTemplate("Nope"), nullptr);
  // A missing template passes through as null, so a failed load can be handed straight to
  // Instantiate.
  EXPECT_EQ(Instantiate(world.resources().LoadTemplate("Nope")), nullptr);
  GameObject* parent = world.CreateObject("Parent");
  parent->transform().SetLocalPosition({10, 0, 0});
  GameObject* a = Instantiate(world.resources().LoadTemplate("Things/Pair"), {1, 2, 3}, {}, &parent->transform());
  GameObject* b = Instantiate(world.resources().LoadTemplate("Things/Pair"));
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_NE(a, b);
  // The position is in world space even with a parent: under a parent at (10, 0, 0) the local
  // position is (-9, 2, 3). Treating it as local would land at (11, 2, 3).
  ExpectNear(a->transform().position(), {1, 2, 3}, "placed at the world position");
  EXPECT_EQ(a->transform().parent(), &parent->transform());
  EXPECT_EQ(a->transform().Find("Part")->gameObject()->GetComponent<Marker>()->value, 2);
}

TEST(Scene, ObjectsCreatedAndDestroyedDuringTicksAreSafe) {
  World world;
  struct Spawner : Component {
    int ticks = 0;
    void Update() override {
      ++ticks;
      // Calls the component's own accessor; a local struct can't use the test's world variable.
      GameObject* g = world().CreateObject("Spawned");
      g->AddComponent<Spawner>();
      // Update is still running on this object, so destruction must not free it before the call
      // returns.
      world().Destroy(gameObject());
    }
  };
  world.CreateObject("S")->AddComponent<Spawner>();
  for (int i = 0; i < 5; ++i) world.Step(0.02f);
  EXPECT_EQ(world.objectCount(), 1u) << "one generation alive at a time";
}

// Reaching the current world while none exists is a programming error: debug
// builds stop at it; release builds log each reach and hand out one spare
// world the caller can go on with, which never becomes current.
TEST(Scene, ReachingTheCurrentWorldWithNoneAssertsInDebugAndLogsInRelease) {
  // Holds only if no World from an earlier test is still alive.
  ASSERT_EQ(World::TryCurrent(), nullptr);
#ifdef NDEBUG
  testing::internal::CaptureStderr();
#endif
  // In release builds the statement runs in this process and logs the first of the two expected
  // lines; the call below logs the second.
  EXPECT_DEBUG_DEATH(World::Current(), "no world exists");
#ifdef NDEBUG
  World& spare = World::Current();
  GameObject* stray = spare.CreateObject("Stray");
  const std::string logged = testing::internal::GetCapturedStderr();
  EXPECT_EQ(logged,
            "World::Current() called while no world exists; using a spare world\n"
            "World::Current() called while no world exists; using a spare world\n")
      << "one error line for each reach";
  EXPECT_EQ(spare.Find("Stray"), stray) << "the spare works like any world";
  EXPECT_EQ(World::TryCurrent(), nullptr) << "the spare never becomes current";
  {
    World real;
    EXPECT_EQ(&World::Current(), &real);
  }
  EXPECT_EQ(World::TryCurrent(), nullptr) << "a world made later has none before it";
#endif
}
