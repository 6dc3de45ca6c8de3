// Physics contacts and falling bodies, driven through the frame loop.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/Paths.h"
#include "platform/Physics.h"
#include "platform/Scene.h"
#include "platform/Time.h"

using namespace platform;

namespace {

constexpr float kFrame = 1.0f / 60.0f;

/// One contact as a component heard it.
struct Heard {
  std::string receiver;  // "<object>#<probe tag>"
  std::string kind;      // "trigger" or "collision"
  Collider* other;
  bool operator==(const Heard&) const = default;
};

/// Records every contact into a shared log; optionally reacts to it.
struct ContactProbe : Component {
  std::vector<Heard>* log = nullptr;
  std::string tag;
  std::function<void(ContactProbe&, Collider*)> react;
  void Hear(const char* kind, Collider* other) {
    log->push_back({gameObject()->name + "#" + tag, kind, other});
    if (react) react(*this, other);
  }
  void OnTriggerEnter(Collider* other) override { Hear("trigger", other); }
  void OnCollisionEnter(Collider* other) override { Hear("collision", other); }
};

class PhysicsTest : public ::testing::Test {
 protected:
  World world;
  std::vector<Heard> log;

  ContactProbe* Probe(GameObject* g, std::string tag = "p") {
    auto* p = g->AddComponent<ContactProbe>();
    p->log = &log;
    p->tag = std::move(tag);
    return p;
  }
  GameObject* Make(const char* name, Vector3 at, Transform* parent = nullptr) {
    GameObject* g = world.CreateObject(name, parent);
    g->transform().SetLocalPosition(at);
    return g;
  }
  BoxCollider* Box(GameObject* g, Vector3 size, bool trigger = false) {
    auto* c = g->AddComponent<BoxCollider>();
    c->size = size;
    c->isTrigger = trigger;
    return c;
  }
  SphereCollider* Sphere(GameObject* g, float radius, bool trigger = false) {
    auto* c = g->AddComponent<SphereCollider>();
    c->radius = radius;
    c->isTrigger = trigger;
    return c;
  }
  /// Contacts heard by one receiver.
  std::vector<Heard> HeardBy(const std::string& receiver) const {
    std::vector<Heard> out;
    for (auto& h : log)
      if (h.receiver == receiver) out.push_back(h);
    return out;
  }
};

}  // namespace

// The game moves its triggers by paths, without rigid bodies: a trigger
// moved into a static box reports once on both sides, stays quiet while it
// overlaps, and reports again after leaving and coming back.
TEST_F(PhysicsTest, TriggerEnterIsReportedOncePerBeginningOverlap) {
  struct Case {
    const char* name;
    bool sphere;            // the moving collider's shape
    bool movingTrigger;     // at least one side is a trigger
    bool layerTrigger;
    bool kinematicBody;     // the moving collider sits on a kinematic rigid body
  };
  const Case cases[] = {
      {"box trigger into static box", false, true, false, false},
      {"sphere trigger into static box", true, true, false, false},
      {"solid box into static trigger", false, false, true, false},
      {"trigger into trigger", false, true, true, false},
      {"kinematic trigger into static box", false, true, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    World w;
    log.clear();
    GameObject* layer = w.CreateObject("Layer");
    auto* layerBox = layer->AddComponent<BoxCollider>();
    layerBox->size = {2, 2, 2};
    layerBox->isTrigger = c.layerTrigger;
    auto* lp = layer->AddComponent<ContactProbe>();
    lp->log = &log;
    lp->tag = "p";

    // The drill is a child of a machine that the game moves.
    GameObject* machine = w.CreateObject("Machine");
    machine->transform().SetLocalPosition({10, 0, 0});
    GameObject* drill = w.CreateObject("Drill", &machine->transform());
    if (c.kinematicBody) drill->AddComponent<Rigidbody>();
    Collider* drillCollider = nullptr;
    if (c.sphere) {
      auto* s = drill->AddComponent<SphereCollider>();
      s->radius = 0.5f;
      drillCollider = s;
    } else {
      auto* b = drill->AddComponent<BoxCollider>();
      b->size = {1, 1, 1};
      drillCollider = b;
    }
    drillCollider->isTrigger = c.movingTrigger;
    for (const char* tag : {"first", "second"}) {
      auto* p = drill->AddComponent<ContactProbe>();
      p->log = &log;
      p->tag = tag;
    }

    w.RunFrames(5);
    EXPECT_TRUE(log.empty()) << "apart: nothing touches";

    machine->transform().SetLocalPosition({1, 0, 0});
    w.RunFrames(30);
    std::vector<Heard> expected{{"Layer#p", "trigger", drillCollider},
                                {"Drill#first", "trigger", layerBox},
                                {"Drill#second", "trigger", layerBox}};
    EXPECT_EQ(log, expected) << "one report per side, to every component, in creation order";

    machine->transform().SetLocalPosition({10, 0, 0});
    w.RunFrames(5);
    machine->transform().SetLocalPosition({0.5f, 0, 0});
    w.RunFrames(5);
    EXPECT_EQ(log.size(), 6u) << "re-entering reports again";
  }
}

// Contact groups decide which pairs are tested at all: a trigger meets a
// static box, and a falling ball meets the ground, only where each one's
// groups are in the other's mask; changing the groups in the world counts
// from the next step.
TEST_F(PhysicsTest, ContactGroupsDecideWhichPairsMeet) {
  struct Case {
    const char* name;
    uint32_t groupA, maskA, groupB, maskB;
    bool meet;
  };
  const Case cases[] = {
      {"defaults: everyone meets everyone", ~0u, ~0u, ~0u, ~0u, true},
      {"each in the other's mask", 1u, 2u, 2u, 1u, true},
      {"a default collider meets a grouped one", ~0u, ~0u, 4u, 1u, true},
      {"A's group not in B's mask", 1u, 2u, 2u, 4u, false},
      {"B's group not in A's mask", 1u, 4u, 2u, 1u, false},
      {"the same group, masks without it", 1u, 2u, 1u, 2u, false},
      {"no mask at all", ~0u, 0u, ~0u, ~0u, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (bool changeInWorld : {false, true}) {
      SCOPED_TRACE(changeInWorld ? "groups set while in the world" : "groups set before entering");
      World w;
      log.clear();
      auto make = [&](const char* name, Vector3 at) {
        GameObject* g = w.CreateObject(name);
        g->transform().SetLocalPosition(at);
        auto* p = g->AddComponent<ContactProbe>();
        p->log = &log;
        p->tag = "p";
        return g;
      };
      auto group = [&](Collider* col, uint32_t g, uint32_t m) {
        col->contactGroup = g;
        col->contactMask = m;
      };
      // A trigger moved into a static box, and a ball falling on the ground.
      GameObject* volume = make("Volume", {0, 20, 0});
      auto* volumeBox = volume->AddComponent<BoxCollider>();
      volumeBox->size = {2, 2, 2};
      GameObject* mover = make("Mover", {10, 20, 0});
      auto* moverSphere = mover->AddComponent<SphereCollider>();
      moverSphere->isTrigger = true;
      GameObject* ground = make("Ground", {0, -0.5f, 0});
      auto* groundBox = ground->AddComponent<BoxCollider>();
      groundBox->size = {10, 1, 10};
      GameObject* ball = make("Ball", {0, 1, 0});
      auto* ballSphere = ball->AddComponent<SphereCollider>();
      auto* body = ball->AddComponent<Rigidbody>();
      auto apply = [&] {
        group(moverSphere, c.groupA, c.maskA);
        group(volumeBox, c.groupB, c.maskB);
        group(ballSphere, c.groupA, c.maskA);
        group(groundBox, c.groupB, c.maskB);
      };
      if (!changeInWorld) apply();
      w.RunFrames(3);
      if (changeInWorld) apply();
      mover->transform().SetLocalPosition({0.5f, 20, 0});
      body->SetKinematic(false);
      w.RunFrames(60);

      const bool triggered = !HeardBy("Mover#p").empty() && !HeardBy("Volume#p").empty();
      const bool landed = !HeardBy("Ball#p").empty() && !HeardBy("Ground#p").empty();
      EXPECT_EQ(triggered, c.meet);
      EXPECT_EQ(landed, c.meet);
      if (c.meet)
        EXPECT_NEAR(ball->transform().position().y, 0.5f, 0.05f) << "resting on the ground";
      else
        EXPECT_LT(ball->transform().position().y, -1.0f) << "through the ground it does not meet";
    }
  }
}

// A trigger hears an overlap of the shapes themselves, not of their bounds:
// turned boxes whose bounds meet while the boxes do not stay quiet, and
// report once moved into each other.
TEST_F(PhysicsTest, TriggersHearTheirShapesOverlapNotTheirBounds) {
  struct Case {
    const char* name;
    bool sphere;      // the trigger: a sphere of radius 0.5, or a unit box turned by `turn`
    float turn;       // degrees about y of the trigger box
    float staticTurn;  // degrees about y of the static unit box
    float apart;      // x of the trigger while the bounds meet, the shapes not
    float touching;   // x of the trigger once the shapes overlap
  };
  // The trigger comes in along the diagonal of x and z, where the bounds of
  // unit boxes turned by 45° (0.707 from the centre) reach further than the
  // boxes' faces (0.5) and a box's bounds reach its edge's corner.
  const Case cases[] = {
      {"turned box by a box's edge", false, 45, 0, 1.0f, 0.8f},
      {"two turned boxes, face to face", false, 45, 45, 1.0f, 0.65f},
      {"sphere by a box's edge", true, 0, 0, 0.95f, 0.8f},
      {"sphere by a turned box's face", true, 0, 45, 1.0f, 0.65f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    World w;
    log.clear();
    GameObject* wall = w.CreateObject("Wall");
    wall->transform().SetLocalEulerAngles({0, c.staticTurn, 0});
    wall->AddComponent<BoxCollider>()->size = {1, 1, 1};
    auto* wp = wall->AddComponent<ContactProbe>();
    wp->log = &log;
    wp->tag = "p";
    GameObject* mover = w.CreateObject("Mover");
    auto place = [&](float x) { mover->transform().SetLocalPosition({x, 0, x}); };
    place(5);
    mover->transform().SetLocalEulerAngles({0, c.turn, 0});
    Collider* trigger = nullptr;
    if (c.sphere) {
      auto* sphere = mover->AddComponent<SphereCollider>();
      sphere->radius = 0.5f;
      trigger = sphere;
    } else {
      auto* box = mover->AddComponent<BoxCollider>();
      box->size = {1, 1, 1};
      trigger = box;
    }
    trigger->isTrigger = true;
    w.RunFrames(3);
    place(c.apart);
    w.RunFrames(10);
    EXPECT_TRUE(log.empty()) << "the bounds meet, the shapes do not";
    place(c.touching);
    w.RunFrames(10);
    EXPECT_EQ(HeardBy("Wall#p").size(), 1u) << "one report once the shapes overlap";
  }
}

TEST_F(PhysicsTest, TwoStaticSolidsNeverReportContacts) {
  GameObject* a = Make("A", {0, 0, 0});
  Box(a, {2, 2, 2});
  Probe(a);
  GameObject* b = Make("B", {5, 0, 0});
  Box(b, {2, 2, 2});
  Probe(b);
  world.RunFrames(3);
  b->transform().SetLocalPosition({0.5f, 0, 0});
  world.RunFrames(10);
  EXPECT_TRUE(log.empty()) << "neither a trigger nor a simulated body takes part";
}

// Shapes follow the world scale and the centre offset, also when the scale
// changes while the collider is in the world.
TEST_F(PhysicsTest, ShapesFollowScaleAndCentre) {
  struct Case {
    const char* name;
    Vector3 parentScale;
    Vector3 center;
    bool sphere;
    float probeX;  // where a small trigger sits
    bool touches;
  };
  const Case cases[] = {
      {"unit box misses", {1, 1, 1}, {0, 0, 0}, false, 1.5f, false},
      {"box stretched along x reaches", {4, 1, 1}, {0, 0, 0}, false, 1.5f, true},
      {"box stretched along y does not", {1, 4, 1}, {0, 0, 0}, false, 1.5f, false},
      {"centre offset reaches", {1, 1, 1}, {1, 0, 0}, false, 1.5f, true},
      {"centre offset is scaled", {2, 1, 1}, {1, 0, 0}, false, 2.9f, true},
      {"sphere radius takes the largest axis", {1, 3, 1}, {0, 0, 0}, true, 1.3f, true},
      {"unit sphere misses", {1, 1, 1}, {0, 0, 0}, true, 1.3f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    World w;
    log.clear();
    GameObject* parent = w.CreateObject("Parent");
    parent->transform().SetLocalScale(c.parentScale);
    GameObject* target = w.CreateObject("Target", &parent->transform());
    Collider* col = nullptr;
    if (c.sphere) {
      auto* s = target->AddComponent<SphereCollider>();
      s->radius = 0.5f;
      col = s;
    } else {
      auto* b = target->AddComponent<BoxCollider>();
      b->size = {1, 1, 1};
      col = b;
    }
    col->center = c.center;
    GameObject* probe = w.CreateObject("Probe");
    probe->transform().SetLocalPosition({c.probeX, 0, 0});
    auto* s = probe->AddComponent<SphereCollider>();
    s->radius = 0.1f;
    s->isTrigger = true;
    auto* p = probe->AddComponent<ContactProbe>();
    p->log = &log;
    w.RunFrames(3);
    EXPECT_EQ(log.size(), c.touches ? 1u : 0u);
  }

  // Growing a collider that is already in the world.
  GameObject* target = Make("Target", {0, 0, 0});
  Box(target, {1, 1, 1});
  GameObject* probe = Make("Probe", {1.5f, 0, 0});
  Sphere(probe, 0.1f, true);
  Probe(probe);
  world.RunFrames(3);
  ASSERT_TRUE(log.empty());
  target->transform().SetLocalScale({4, 1, 1});
  world.RunFrames(3);
  EXPECT_EQ(log.size(), 1u) << "the shape is rebuilt for the new scale";
}

// Clearing the kinematic flag hands the body to the simulation: it falls
// under gravity, lands on the ground and reports the collision once.
TEST_F(PhysicsTest, ReleasedBodyFallsAndLandsOnce) {
  GameObject* ground = Make("Ground", {0, -0.5f, 0});
  auto* groundBox = Box(ground, {10, 1, 10});  // top face at y = 0
  Probe(ground);
  GameObject* ball = Make("Ball", {0, 5, 0});
  auto* ballCollider = Sphere(ball, 0.5f);
  auto* body = ball->AddComponent<Rigidbody>();
  Probe(ball);

  world.RunFrames(30);
  EXPECT_FLOAT_EQ(ball->transform().position().y, 5) << "kinematic by default: it stays";

  body->SetKinematic(false);
  world.RunFrames(30);  // half a second: y ≈ 5 − ½·9.81·0.5² ≈ 3.77
  EXPECT_NEAR(ball->transform().position().y, 3.77f, 0.1f);
  EXPECT_LT(body->velocity.y, -4.0f) << "the component sees the body's velocity";
  EXPECT_TRUE(log.empty()) << "still in the air";

  world.RunFrames(180);
  EXPECT_NEAR(ball->transform().position().y, 0.5f, 0.05f) << "resting on the ground, not through it";
  EXPECT_NEAR(body->velocity.y, 0, 0.1f);
  std::vector<Heard> expected{{"Ground#p", "collision", ballCollider}, {"Ball#p", "collision", groundBox}};
  EXPECT_EQ(log, expected) << "one report while it rests";
}

TEST_F(PhysicsTest, OnlyAReleasedBodyWithGravityFalls) {
  struct Case {
    const char* name;
    bool kinematic;
    bool useGravity;
    bool falls;
  };
  const Case cases[] = {
      {"kinematic", true, true, false},
      {"released", false, true, true},
      {"released without gravity", false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    World w;
    GameObject* g = w.CreateObject("Piece");
    g->transform().SetLocalPosition({0, 10, 0});
    g->AddComponent<BoxCollider>();
    auto* rb = g->AddComponent<Rigidbody>();
    rb->useGravity = c.useGravity;
    rb->SetKinematic(c.kinematic);
    w.RunFrames(60);
    float y = g->transform().position().y;
    if (c.falls)
      EXPECT_NEAR(y, 10 - 0.5f * 9.81f, 0.2f);
    else
      EXPECT_FLOAT_EQ(y, 10);
  }
}

// A body made of two child colliders falls as one piece, and each child
// that lands reports its own contact with the ground.
TEST_F(PhysicsTest, CollidersOfOneBodyFallTogether) {
  GameObject* ground = Make("Ground", {0, -0.5f, 0});
  Box(ground, {20, 1, 20});
  GameObject* piece = Make("Piece", {0, 3, 0});
  auto* rb = piece->AddComponent<Rigidbody>();
  GameObject* left = Make("Left", {-1, 0, 0}, &piece->transform());
  Box(left, {1, 1, 1});
  Probe(left);
  GameObject* right = Make("Right", {1, 0, 0}, &piece->transform());
  Box(right, {1, 1, 1});
  Probe(right);
  EXPECT_EQ(world.physics().colliderCount(), 3);

  rb->SetKinematic(false);
  world.RunFrames(180);
  EXPECT_NEAR(left->transform().position().y, 0.5f, 0.05f);
  EXPECT_NEAR(right->transform().position().y, 0.5f, 0.05f);
  EXPECT_NEAR(right->transform().position().x - left->transform().position().x, 2.0f, 1e-3f)
      << "the parts keep their placement on the body";
  EXPECT_EQ(HeardBy("Left#p").size(), 1u);
  EXPECT_EQ(HeardBy("Right#p").size(), 1u);
}

// A collider moved under a falling body's object becomes part of that body:
// it lands with it instead of merely following its transform through the
// ground.
TEST_F(PhysicsTest, ColliderReparentedOntoAFallingBodyJoinsIt) {
  GameObject* ground = Make("Ground", {3, -0.5f, 0});
  auto* groundBox = Box(ground, {2, 1, 2});  // only under the loose box
  GameObject* piece = Make("Piece", {0, 3, 0});
  Box(piece, {1, 1, 1});
  auto* rb = piece->AddComponent<Rigidbody>();
  rb->useGravity = false;
  rb->SetKinematic(false);
  GameObject* loose = Make("Loose", {3, 3, 0});
  Box(loose, {1, 1, 1});
  Probe(loose);
  world.RunFrames(10);
  EXPECT_FLOAT_EQ(loose->transform().position().y, 3);

  loose->transform().SetParent(&piece->transform(), true);
  rb->useGravity = true;
  world.RunFrames(50);
  std::vector<Heard> expected{{"Loose#p", "collision", groundBox}};
  EXPECT_EQ(log, expected);
  EXPECT_GT(loose->transform().position().y, 0.3f) << "held up by the ground";
}

// The game's arms release loose pieces from a trigger callback.
TEST_F(PhysicsTest, PieceReleasedFromATriggerCallbackFalls) {
  GameObject* piece = Make("Cylinder.087", {0, 5, 0});
  Box(piece, {1, 1, 1});
  piece->AddComponent<Rigidbody>();
  GameObject* arm = Make("Arm", {5, 5, 0});
  Box(arm, {1, 1, 1}, true);
  Probe(arm)->react = [](ContactProbe&, Collider* other) {
    if (auto* rb = other->gameObject()->GetComponent<Rigidbody>()) rb->SetKinematic(false);
  };
  world.RunFrames(10);
  EXPECT_FLOAT_EQ(piece->transform().position().y, 5);
  arm->transform().SetLocalPosition({0.5f, 5, 0});
  world.RunFrames(60);
  EXPECT_LT(piece->transform().position().y, 2) << "released: it fell";
  EXPECT_EQ(HeardBy("Arm#p").size(), 1u) << "no second report when the body changes kind";
}

// Switched-off colliders are out of the world: no contacts, not counted.
TEST_F(PhysicsTest, SwitchedOffCollidersAreOutOfTheWorld) {
  GameObject* layer = Make("Layer", {0, 0, 0});
  Box(layer, {2, 2, 2});
  Probe(layer);
  GameObject* holder = Make("Holder", {0, 0, 0});
  holder->SetActive(false);
  GameObject* drill = Make("Drill", {0, 0, 0}, &holder->transform());
  auto* drillBox = Box(drill, {1, 1, 1}, true);
  Probe(drill);
  EXPECT_EQ(world.physics().colliderCount(), 1) << "an inactive object's collider is not added";
  world.RunFrames(10);
  EXPECT_TRUE(log.empty());

  holder->SetActive(true);
  EXPECT_EQ(world.physics().colliderCount(), 2);
  world.RunFrames(2);
  EXPECT_EQ(log.size(), 2u) << "switched on inside the layer: it begins to overlap";

  holder->SetActive(false);  // the parent going off takes the child's collider out
  EXPECT_EQ(world.physics().colliderCount(), 1);
  world.RunFrames(5);
  holder->SetActive(true);
  world.RunFrames(2);
  EXPECT_EQ(log.size(), 4u) << "back in the world: a new overlap";

  drillBox->SetEnabled(false);
  EXPECT_EQ(world.physics().colliderCount(), 1) << "a disabled collider leaves too";
  world.Destroy(layer);
  EXPECT_EQ(world.physics().colliderCount(), 0);
  world.RunFrames(2);
  EXPECT_EQ(log.size(), 4u);
}

// A callback that destroys objects (the catch volume destroys what falls into
// it) leaves the remaining deliveries safe: destroyed components and the
// contacts of destroyed colliders are skipped.
TEST_F(PhysicsTest, DestroyingDuringAContactCallbackIsSafe) {
  GameObject* catcher = Make("Catcher", {0, 0, 0});
  Box(catcher, {4, 1, 4}, true);
  Probe(catcher)->react = [](ContactProbe& self, Collider* other) { self.world().Destroy(other->gameObject()); };
  GameObject* zone = Make("Zone", {4.05f, 0, 0});
  auto* zoneBox = Box(zone, {3.9f, 1, 1}, true);  // x 2.1..6: clear of the catcher, reaches A and B
  ContactProbe* zoneFirst = Probe(zone, "first");
  ContactProbe* zoneSecond = Probe(zone, "second");
  zoneFirst->react = [zoneSecond](ContactProbe& self, Collider*) { self.world().Destroy(zoneSecond); };
  GameObject* a = Make("A", {0, 10, 0});
  auto* aBox = Box(a, {1, 1, 1});
  a->AddComponent<Rigidbody>();
  Probe(a, "first");
  Probe(a, "second");
  GameObject* b = Make("B", {5, 10, 0});
  auto* bBox = Box(b, {1, 1, 1});
  b->AddComponent<Rigidbody>();
  Probe(b, "first")->react = [](ContactProbe& self, Collider*) { self.world().Destroy(self.gameObject()); };
  Probe(b, "second");
  world.RunFrames(2);
  ASSERT_TRUE(log.empty());

  Ref<GameObject> aRef(a), bRef(b);
  // In one step: catcher–A, zone–A and zone–B begin, in that order.
  a->transform().SetLocalPosition({1.75f, 0, 0});  // x 1.25..2.25: in the catcher and the zone
  b->transform().SetLocalPosition({5, 0, 0});
  world.RunFrames(3);
  std::vector<Heard> expected{
      {"Catcher#p", "trigger", aBox},  // destroys A: its probes and zone–A are skipped
      {"Zone#first", "trigger", bBox},  // destroys its second probe, which hears nothing
      {"B#first", "trigger", zoneBox},  // destroys B: its second probe hears nothing
  };
  EXPECT_EQ(log, expected);
  EXPECT_FALSE(aRef) << "destroyed (and freed at the frame's end)";
  EXPECT_FALSE(bRef);
  EXPECT_EQ(world.physics().colliderCount(), 2);
  world.RunFrames(3);  // frees the destroyed objects
  EXPECT_EQ(log.size(), 3u);
}

TEST_F(PhysicsTest, NoContactsWhileTimeStands) {
  GameObject* layer = Make("Layer", {0, 0, 0});
  Box(layer, {2, 2, 2});
  GameObject* drill = Make("Drill", {10, 0, 0});
  Box(drill, {1, 1, 1}, true);
  Probe(drill);
  world.RunFrames(2);
  Time::SetTimeScale(0);
  drill->transform().SetLocalPosition({0, 0, 0});
  world.RunFrames(60);
  EXPECT_TRUE(log.empty()) << "no physics steps at time scale 0";
  Time::SetTimeScale(1);
  world.RunFrames(2);
  EXPECT_EQ(log.size(), 1u);
}

// Destroying the rigid body leaves its colliders static where they are.
TEST_F(PhysicsTest, RemovingTheBodyStopsTheFall) {
  GameObject* g = Make("Piece", {0, 10, 0});
  Box(g, {1, 1, 1});
  auto* rb = g->AddComponent<Rigidbody>();
  rb->SetKinematic(false);
  world.RunFrames(30);
  world.Destroy(rb);
  float y = g->transform().position().y;
  EXPECT_LT(y, 10);
  world.RunFrames(30);
  EXPECT_FLOAT_EQ(g->transform().position().y, y);
  EXPECT_EQ(world.physics().colliderCount(), 1);
}

// The per-step sync passes over colliders that did not change; whatever the game
// does to a collider's body between steps is still seen: the body destroyed,
// switched off with its object or alone, or released through its field rather
// than SetKinematic. The collider is on a child of the body's object, as the
// machine's are.
TEST_F(PhysicsTest, ChangesToACollidersBodyAreSeenBetweenSteps) {
  struct Case {
    const char* name;
    bool startKinematic;
    std::function<void(World&, GameObject* holder, Rigidbody* rb)> change;
    bool falls;  // the piece falls after the change
  };
  const Case cases[] = {
      {"kinematic body destroyed", true, [](World& w, GameObject*, Rigidbody* rb) { w.Destroy(rb); }, false},
      {"falling body destroyed", false, [](World& w, GameObject*, Rigidbody* rb) { w.Destroy(rb); }, false},
      {"kinematic body switched off", true, [](World&, GameObject*, Rigidbody* rb) { rb->SetEnabled(false); }, false},
      {"falling body switched off", false, [](World&, GameObject*, Rigidbody* rb) { rb->SetEnabled(false); }, false},
      {"released through the field", true, [](World&, GameObject*, Rigidbody* rb) { rb->isKinematic = false; },
       true},
      {"held through the field", false, [](World&, GameObject*, Rigidbody* rb) { rb->isKinematic = true; }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    World w;
    GameObject* holder = w.CreateObject("Holder");
    holder->transform().SetLocalPosition({0, 10, 0});
    auto* rb = holder->AddComponent<Rigidbody>();
    rb->SetKinematic(c.startKinematic);
    GameObject* piece = w.CreateObject("Piece", &holder->transform());
    piece->AddComponent<BoxCollider>()->size = {1, 1, 1};
    w.RunFrames(10);
    c.change(w, holder, rb);
    w.RunFrames(2);
    const float y = piece->transform().position().y;
    w.RunFrames(30);
    const float after = piece->transform().position().y;
    if (c.falls)
      EXPECT_LT(after, y - 0.5f);
    else
      EXPECT_FLOAT_EQ(after, y);
    EXPECT_EQ(w.physics().colliderCount(), 1);
  }
}

// ---- bodies at rest ------------------------------------------------------------

namespace {

/// A loose piece lying on a platform that hangs under a carrier, the way the
/// game's released pieces lie on a layer's floor; the platform is static or
/// on a kinematic body. Nothing else is below: a piece that loses its support
/// falls for good.
struct RestingScene {
  GameObject* carrier = nullptr;
  GameObject* platform = nullptr;
  BoxCollider* support = nullptr;
  GameObject* piece = nullptr;
  Rigidbody* body = nullptr;
  Vector3 rest{};  // where the piece came to rest

  RestingScene(World& w, bool kinematicPlatform) {
    carrier = w.CreateObject("Carrier");
    platform = w.CreateObject("Platform", &carrier->transform());
    support = platform->AddComponent<BoxCollider>();
    support->size = {2, 0.2f, 2};  // top face at y = 0.1
    if (kinematicPlatform) platform->AddComponent<Rigidbody>();
    piece = w.CreateObject("Piece");
    piece->transform().SetLocalPosition({0.5f, 0.36f, 0});
    piece->AddComponent<BoxCollider>()->size = {0.5f, 0.5f, 0.5f};
    body = piece->AddComponent<Rigidbody>();
    body->SetKinematic(false);
  }

  /// Runs until the piece sleeps (false if it never does within 10 s).
  bool Settle(World& w) {
    for (int i = 0; i < 600 && !body->IsSleeping(); ++i) w.RunFrames(1);
    rest = piece->transform().position();
    return body->IsSleeping();
  }
};

/// What a disturbance does to the sleeping piece within a second.
enum class After { Falls, Moves, Wakes, StaysAsleep };

/// Sets one coordinate of `t`'s local position and keeps the other two.
void SetLocal(Transform& t, float Vector3::*axis, float value) {
  Vector3 p = t.localPosition();
  p.*axis = value;
  t.SetLocalPosition(p);
}

}  // namespace

// A piece at rest sleeps where it lies; whatever can disturb it wakes it, and
// it then behaves as an awake piece would: it falls when its support goes,
// and is pushed by what runs into it.
TEST_F(PhysicsTest, SleepingPieceWakesWhenSomethingCanDisturbIt) {
  using Disturb = std::function<void(World&, RestingScene&)>;
  // A pusher that sweeps through the piece's place within half a second.
  auto sweep = [](World& w, bool kinematic) {
    GameObject* pusher = w.CreateObject("Pusher");
    pusher->transform().SetLocalPosition({-3, 0.36f, 0});
    pusher->AddComponent<BoxCollider>()->size = {0.5f, 0.5f, 2};
    if (kinematic) pusher->AddComponent<Rigidbody>();
    w.RunFrames(2);
    Transform* t = &pusher->transform();
    TweenSettings s;
    s.duration = 0.5f;
    w.tweens().Value(-3, 1.2f, s, [t](float x) { SetLocal(*t, &Vector3::x, x); });
  };
  struct Case {
    const char* name;
    bool kinematicPlatform;
    Disturb disturb;
    After after;
  };
  const Case cases[] = {
      {"static platform moved away", false,
       [](World&, RestingScene& s) { SetLocal(s.platform->transform(), &Vector3::x, 5); }, After::Falls},
      {"kinematic platform moved away", true,
       [](World&, RestingScene& s) { SetLocal(s.platform->transform(), &Vector3::x, 5); }, After::Falls},
      {"platform's parent moved away", false,
       [](World&, RestingScene& s) { SetLocal(s.carrier->transform(), &Vector3::z, 5); }, After::Falls},
      {"platform carried off by a path", false,
       [](World& w, RestingScene& s) {
         GameObject* g = w.CreateObject("Path");
         auto* path = g->AddComponent<SplinePath>();
         path->anchors = {{0, 0, 0}, {6, 0, 0}};
         path->AddFollower(&s.platform->transform(), 1);
       },
       After::Falls},
      {"kinematic platform slid off by a tween", true,
       [](World& w, RestingScene& s) {
         Transform* t = &s.platform->transform();
         TweenSettings settings;
         settings.duration = 0.3f;
         w.tweens().Value(0, 4, settings, [t](float x) { SetLocal(*t, &Vector3::x, x); });
       },
       After::Falls},
      {"platform switched off", false, [](World&, RestingScene& s) { s.platform->SetActive(false); }, After::Falls},
      {"platform's parent switched off", true, [](World&, RestingScene& s) { s.carrier->SetActive(false); },
       After::Falls},
      {"platform's collider disabled", false, [](World&, RestingScene& s) { s.support->SetEnabled(false); },
       After::Falls},
      {"platform destroyed", true, [](World& w, RestingScene& s) { w.Destroy(s.platform); }, After::Falls},
      {"platform made a trigger", false, [](World&, RestingScene& s) { s.support->isTrigger = true; },
       After::Falls},
      {"platform shrunk from under it", false,
       [](World&, RestingScene& s) { s.platform->transform().SetLocalScale({0.2f, 1, 0.2f}); }, After::Falls},
      {"piece thrown off by a velocity", false, [](World&, RestingScene& s) { s.body->velocity = {4, 2, 0}; },
       After::Falls},
      {"piece placed elsewhere by the game", false,
       [](World&, RestingScene& s) { s.piece->transform().SetPosition({4, 2, 0}); }, After::Falls},
      {"piece's gravity switched off", false, [](World&, RestingScene& s) { s.body->useGravity = false; },
       After::Wakes},
      {"piece's mass changed", false, [](World&, RestingScene& s) { s.body->mass = 3; }, After::Wakes},
      {"kinematic body sweeping into it", false, [&](World& w, RestingScene&) { sweep(w, true); }, After::Moves},
      {"static collider sweeping into it", false, [&](World& w, RestingScene&) { sweep(w, false); },
       After::Moves},
      {"solid collider switched on where it lies", false,
       [](World& w, RestingScene& s) {
         GameObject* g = w.CreateObject("Rock");
         g->SetActive(false);
         g->transform().SetLocalPosition(s.rest + Vector3{0, -0.2f, 0});
         g->AddComponent<BoxCollider>()->size = {0.6f, 0.3f, 0.6f};
         g->SetActive(true);
       },
       After::Moves},
      // Controls: these leave it asleep and exactly where it was.
      {"nothing happens", false, [](World&, RestingScene&) {}, After::StaysAsleep},
      {"a trigger passes through it", true,
       [](World& w, RestingScene& s) {
         GameObject* g = w.CreateObject("Arm");
         g->SetActive(false);  // a trigger from the start
         g->transform().SetLocalPosition(s.rest);
         g->AddComponent<SphereCollider>()->isTrigger = true;
         g->AddComponent<Rigidbody>();
         g->SetActive(true);
       },
       After::StaysAsleep},
      {"a collider moves far away", false,
       [](World& w, RestingScene&) {
         GameObject* g = w.CreateObject("Far");
         g->transform().SetLocalPosition({30, 0, 0});
         g->AddComponent<BoxCollider>();
         w.RunFrames(2);
         SetLocal(g->transform(), &Vector3::x, 31);
       },
       After::StaysAsleep},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    World w;
    RestingScene s(w, c.kinematicPlatform);
    ASSERT_TRUE(s.Settle(w)) << "a piece at rest falls asleep";
    EXPECT_NEAR(s.rest.y, 0.35f, 0.02f) << "asleep on the platform, not in or above it";
    w.RunFrames(30);
    ASSERT_TRUE(s.body->IsSleeping());
    ASSERT_EQ(s.piece->transform().position(), s.rest) << "a sleeping piece does not move";

    c.disturb(w, s);
    bool woken = false;
    for (int i = 0; i < 60; ++i) {
      w.RunFrames(1);
      woken = woken || !s.body->IsSleeping();
    }
    Vector3 p = s.piece->transform().position();
    if (c.after == After::StaysAsleep) {
      EXPECT_FALSE(woken);
      EXPECT_EQ(p, s.rest);
      continue;
    }
    EXPECT_TRUE(woken);
    switch (c.after) {
      case After::Falls:
        EXPECT_LT(p.y, s.rest.y - 1.5f) << "lost its support and fell";
        break;
      case After::Moves:
        EXPECT_GT(Vector3::Distance(p, s.rest), 0.1f) << "pushed or thrown";
        break;
      default:
        EXPECT_NEAR(p.y, s.rest.y, 0.02f) << "still on the platform";
        break;
    }
  }
}

// Sleeping bodies fall asleep and wake together: a piece lying on another
// piece falls with it when the lower one's support goes.
TEST_F(PhysicsTest, PieceStackedOnASleepingPieceFallsWithIt) {
  RestingScene s(world, false);
  GameObject* top = Make("Top", {0.5f, 0.9f, 0});
  Box(top, {0.4f, 0.4f, 0.4f});
  auto* topBody = top->AddComponent<Rigidbody>();
  topBody->SetKinematic(false);
  ASSERT_TRUE(s.Settle(world));
  world.RunFrames(150);
  ASSERT_TRUE(topBody->IsSleeping());
  float topRest = top->transform().position().y;
  EXPECT_NEAR(topRest, 0.8f, 0.03f) << "resting on the lower piece";

  s.platform->SetActive(false);
  world.RunFrames(60);
  EXPECT_LT(s.piece->transform().position().y, s.rest.y - 1.5f);
  EXPECT_LT(top->transform().position().y, topRest - 1.5f);
}

// Sleeping changes nothing about contacts: a landing is heard once however
// often the piece falls asleep and wakes on the spot, and a trigger that
// reaches a sleeping piece is heard at once, also by a reaction that wakes it.
TEST_F(PhysicsTest, SleepingPiecesKeepTheirContacts) {
  RestingScene s(world, false);
  Probe(s.piece);
  ASSERT_TRUE(s.Settle(world));
  std::vector<Heard> landed{{"Piece#p", "collision", s.support}};
  EXPECT_EQ(log, landed);
  for (int i = 0; i < 3; ++i) {
    s.body->mass += 1;  // wakes it where it lies
    world.RunFrames(2);
    ASSERT_FALSE(s.body->IsSleeping());
    ASSERT_TRUE(s.Settle(world));
  }
  EXPECT_EQ(log, landed) << "no second report for the same landing";

  // The game's arms release and push pieces from a trigger callback.
  GameObject* arm = Make("Arm", {-4, 0.36f, 0});
  auto* armSphere = Sphere(arm, 0.2f, true);
  arm->AddComponent<Rigidbody>();
  Probe(arm)->react = [](ContactProbe&, Collider* other) {
    if (auto* rb = other->gameObject()->GetComponent<Rigidbody>()) rb->velocity = {0, 4, 0};
  };
  world.RunFrames(5);
  ASSERT_TRUE(s.body->IsSleeping());
  log.clear();
  arm->transform().SetLocalPosition(s.rest);
  world.RunFrames(2);
  std::vector<Heard> reached{{"Piece#p", "trigger", armSphere},
                             {"Arm#p", "trigger", s.piece->GetComponent<BoxCollider>()}};
  EXPECT_EQ(log, reached) << "heard in the first step of the overlap";
  world.RunFrames(10);
  EXPECT_GT(s.piece->transform().position().y, s.rest.y + 0.3f) << "the reaction threw it up";
}

// A trigger beside a sleeping piece, their bounds meeting but not the shapes,
// stays quiet however long both rest; pushed into the trigger, the piece is
// heard once, and once only while it then lies inside.
TEST_F(PhysicsTest, PieceAtRestBesideATriggerIsHeardOnceItIsPushedIn) {
  RestingScene s(world, false);
  Probe(s.piece);
  // By the piece's corner (0.75, 0.25 in x and z), 0.35 away along the diagonal.
  GameObject* gate = Make("Gate", {1.0f, 0.35f, 0.5f});
  auto* sphere = Sphere(gate, 0.3f, true);
  ASSERT_TRUE(s.Settle(world));
  world.RunFrames(60);
  ASSERT_TRUE(s.body->IsSleeping());
  std::vector<Heard> landed{{"Piece#p", "collision", s.support}};
  EXPECT_EQ(log, landed) << "the bounds meet, the shapes do not";

  const Vector3 before = s.rest;
  s.body->velocity = {0.8f, 0, 0.8f};
  world.RunFrames(2);
  ASSERT_FALSE(s.body->IsSleeping());
  ASSERT_TRUE(s.Settle(world)) << "slid in and came to rest";
  ASSERT_GT(Vector3::Distance(s.rest, before), 0.1f);
  world.RunFrames(60);
  ASSERT_TRUE(s.body->IsSleeping());
  std::vector<Heard> entered = landed;
  entered.push_back({"Piece#p", "trigger", sphere});
  EXPECT_EQ(log, entered) << "heard once on the way in, not again while it lies there";
}

// The game keeps every dug layer, switched off, in its row: switched off, a
// layer's colliders (its trigger, its floor, a piece lying on the floor) hold
// nothing in the physics world; switched on again, all is as before.
TEST_F(PhysicsTest, SwitchedOffLayersHoldNoPhysicsProxies) {
  std::vector<GameObject*> layers;
  std::vector<Rigidbody*> pieces;
  for (int i = 0; i < 20; ++i) {
    GameObject* layer = Make("Layer", {0, 0, 4.0f * static_cast<float>(i)});
    Box(layer, {4, 3, 3.6f}, true);
    GameObject* floor = Make("Floor", {0, -1, 0}, &layer->transform());
    Box(floor, {4, 0.2f, 4});
    GameObject* piece = Make("Cylinder.087", {1, -0.6f, 0}, &layer->transform());
    Box(piece, {0.3f, 0.4f, 0.3f});
    auto* rb = piece->AddComponent<Rigidbody>();
    rb->SetKinematic(i % 2 == 0);  // some released, some not
    layers.push_back(layer);
    pieces.push_back(rb);
  }
  world.RunFrames(200);
  ASSERT_EQ(world.physics().colliderCount(), 60);
  ASSERT_EQ(world.physics().proxyCount(), 60);
  std::vector<Vector3> rest;
  for (Rigidbody* rb : pieces) rest.push_back(rb->transform().position());

  for (GameObject* layer : layers) layer->SetActive(false);
  EXPECT_EQ(world.physics().colliderCount(), 0);
  EXPECT_EQ(world.physics().proxyCount(), 0);
  world.RunFrames(30);

  for (GameObject* layer : layers) layer->SetActive(true);
  EXPECT_EQ(world.physics().colliderCount(), 60);
  EXPECT_EQ(world.physics().proxyCount(), 60);
  world.RunFrames(120);
  for (size_t i = 0; i < pieces.size(); ++i)
    EXPECT_NEAR(pieces[i]->transform().position().y, rest[i].y, 0.02f) << "piece " << i << " still on its floor";
}
