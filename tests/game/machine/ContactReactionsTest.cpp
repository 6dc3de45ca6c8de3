// Contact reactions: which names and objects each contact component reacts
// to, what it records or releases, and the wiper swing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/machine/AutoRotation.h"
#include "game/machine/Build.h"
#include "game/machine/ContactGroups.h"
#include "game/machine/BuilderArm.h"
#include "game/machine/CleanArm.h"
#include "game/machine/DestroyOnCollision.h"
#include "game/machine/DrillControl.h"
#include "game/machine/FakeLayer.h"
#include "platform/Log.h"
#include "platform/Physics.h"
#include "tests/game/machine/SpineScene.h"
#include "tests/support/ContactCalls.h"

using namespace platform;
using spine_test::SpineScene;
using test_support::ContactCalls;

namespace {

// A collider far from the tunnel, so only the direct calls below reach it.
BoxCollider* Probe(World& w, const std::string& name, Transform* parent = nullptr) {
  GameObject* g = w.CreateObject(name, parent);
  if (!parent) g->transform().SetPosition({100, 100, 100});
  return g->AddComponent<BoxCollider>();
}

Rigidbody* LooseProbe(World& w, const std::string& name) {
  BoxCollider* c = Probe(w, name);
  return c->gameObject()->AddComponent<Rigidbody>();
}

BoxCollider* ColliderOf(GameObject* g) { return g->GetComponent<BoxCollider>(); }

std::vector<GameObject*> Bridges(GameObject* layer) {
  std::vector<GameObject*> out;
  for (Transform* b : layer->transform().Find("Bridges/BridgeSpan")->children()) out.push_back(b->gameObject());
  return out;
}

TEST(BuildContact, RecordsTheLayerOfABuildSpot) {
  struct Case {
    std::string name;
    bool underLayer;
    bool records;
  };
  const Case cases[] = {
      {"BuildSpot", true, true},
      {"BuildSpot (3)", true, true},  // a numbered copy
      {"OldBuildSpotB", true, true},
      {"buildspot", true, false},  // the test is case-sensitive
      {"Build Spot", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SpineScene s;
    Build* build = s.machine->gameObject()->AddComponent<Build>();
    s.machine->curBuildLayer = s.Builder(0);
    BoxCollider* spot = Probe(s.world, c.name, &s.LayerObject(2)->transform());
    ContactCalls::TriggerEnter(*build, spot);
    EXPECT_EQ(s.machine->curBuildLayer.get(), c.records ? s.Builder(2) : s.Builder(0));
  }
}

TEST(BuildContact, ASpotOutsideABuildLayerLeavesNoneRecorded) {
  SpineScene s;
  Build* build = s.machine->gameObject()->AddComponent<Build>();
  s.machine->curBuildLayer = s.Builder(0);
  GameObject* loose = s.world.CreateObject("Loose");
  ContactCalls::TriggerEnter(*build, Probe(s.world, "BuildSpot", &loose->transform()));
  EXPECT_EQ(s.machine->curBuildLayer.get(), nullptr);
  // The template's own spot records its layer again.
  ContactCalls::TriggerEnter(*build, ColliderOf(s.LayerObject(5)->transform().Find("BuildSpot")->gameObject()));
  EXPECT_EQ(s.machine->curBuildLayer.get(), s.Builder(5));
}

TEST(DrillContact, RecordsALayerRootAndLogsEachContact) {
  SpineScene s;
  CapturingLogSink log;
  s.world.SetLogSink(&log);
  DrillControl* drill = s.machine->drillObject->AddComponent<DrillControl>();

  // A child of the layer without TunnelLayer: nothing.
  ContactCalls::TriggerEnter(*drill, ColliderOf(s.LayerObject(3)->transform().Find("BuildSpot")->gameObject()));
  EXPECT_EQ(s.machine->curTunnelLayer.get(), s.Tunnel(0));
  EXPECT_TRUE(log.lines().empty());

  ContactCalls::TriggerEnter(*drill, ColliderOf(s.LayerObject(3)));
  EXPECT_EQ(s.machine->curTunnelLayer.get(), s.Tunnel(3));
  ContactCalls::TriggerEnter(*drill, ColliderOf(s.LayerObject(3)));
  EXPECT_EQ(log.Texts(), (std::vector<std::string>{"Has Layer", "Has Layer"}));
  s.world.SetLogSink(nullptr);
}

TEST(ArmContacts, ReleaseLoosePiecesByName) {
  struct Case {
    std::string name;
    bool released;
  };
  const Case cases[] = {
      {"Cylinder.087", true},
      {"Cylinder.0871", true},  // a substring test
      {"Rock Cylinder.087 (2)", true},
      {"Cylinder.08", false},
      {"cylinder.087", false},
      {"Cylinder.086", false},
  };
  for (int arm = 0; arm < 2; ++arm) {
    SpineScene s;
    GameObject* armObject = s.world.CreateObject("Arm");
    Component* component = arm == 0 ? static_cast<Component*>(armObject->AddComponent<BuilderArm>())
                                     : static_cast<Component*>(armObject->AddComponent<CleanArm>());
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(arm == 0 ? "BuilderArm " : "CleanArm ") + c.name);
      Rigidbody* body = LooseProbe(s.world, c.name);
      ContactCalls::TriggerEnter(*component, body->gameObject()->GetComponent<BoxCollider>());
      EXPECT_EQ(body->isKinematic, !c.released);
    }
  }
}

TEST(FakeLayerContact, ReleasesOnlyBridgesOfItsOwnLayer) {
  SpineScene s;
  FakeLayer* face = s.Tunnel(4)->fakeLayer->GetComponent<FakeLayer>();
  ASSERT_NE(face, nullptr);

  // Another layer's bridge: left alone.
  for (GameObject* b : Bridges(s.LayerObject(5))) ContactCalls::TriggerEnter(*face, ColliderOf(b));
  for (GameObject* b : Bridges(s.LayerObject(5))) EXPECT_TRUE(b->GetComponent<Rigidbody>()->isKinematic);

  // "Bridge" pieces of its own layer at the wrong depth, and a non-bridge.
  Transform* root = &s.LayerObject(4)->transform();
  GameObject* shallow = Probe(s.world, "Bridge (9)", root->Find("Bridges"))->gameObject();
  Rigidbody* shallowBody = shallow->AddComponent<Rigidbody>();
  ContactCalls::TriggerEnter(*face, ColliderOf(shallow));
  EXPECT_TRUE(shallowBody->isKinematic);
  Rigidbody* outside = LooseProbe(s.world, "Bridge");
  ContactCalls::TriggerEnter(*face, outside->gameObject()->GetComponent<BoxCollider>());
  EXPECT_TRUE(outside->isKinematic);
  GameObject* debris = root->Find("WallDebris")->GetChild(0)->gameObject();
  ContactCalls::TriggerEnter(*face, ColliderOf(debris));
  EXPECT_TRUE(debris->GetComponent<Rigidbody>()->isKinematic);

  // Its own bridges, three levels below the same root.
  for (GameObject* b : Bridges(s.LayerObject(4))) ContactCalls::TriggerEnter(*face, ColliderOf(b));
  for (GameObject* b : Bridges(s.LayerObject(4))) EXPECT_FALSE(b->GetComponent<Rigidbody>()->isKinematic);
}

TEST(DestroyOnCollisionContact, DestroysWhatTouchesIt) {
  SpineScene s;
  auto* catcher = s.world.CreateObject("Catch")->AddComponent<DestroyOnCollision>();
  BoxCollider* a = Probe(s.world, "A");
  BoxCollider* b = Probe(s.world, "B");
  Ref<GameObject> ra(a->gameObject()), rb(b->gameObject());
  ContactCalls::TriggerEnter(*catcher, a);
  ContactCalls::CollisionEnter(*catcher, b);
  EXPECT_FALSE(ra);
  EXPECT_FALSE(rb);
  s.Frames(1);  // freed at the frame's end without trouble
}

// The same reactions fed by the physics world on the template's real volumes.
TEST(ContactsThroughPhysics, DrillBuildContactAndRockFace) {
  SpineScene s;
  s.Frames(1);
  s.machine->StopMachine();
  CapturingLogSink log;
  s.world.SetLogSink(&log);

  // The drill head and the build contact, moved into layer 6.
  GameObject* drill = s.world.CreateObject("DrillHead");
  drill->transform().SetPosition({100, 0, 0});
  drill->AddComponent<SphereCollider>()->isTrigger = true;
  drill->AddComponent<Rigidbody>();
  drill->AddComponent<DrillControl>();
  GameObject* builder = s.world.CreateObject("BuildContact");
  builder->transform().SetPosition({100, 0, 0});
  auto* builderVolume = builder->AddComponent<BoxCollider>();
  builderVolume->isTrigger = true;
  builderVolume->size = {0.5f, 0.5f, 0.5f};
  builder->AddComponent<Rigidbody>();
  builder->AddComponent<Build>();
  s.Frames(2);
  EXPECT_EQ(s.machine->curTunnelLayer.get(), s.Tunnel(0));

  drill->transform().SetPosition(s.LayerObject(6)->transform().position());
  builder->transform().SetPosition(s.LayerObject(6)->transform().Find("BuildSpot")->position());
  s.Frames(3);
  EXPECT_EQ(s.machine->curTunnelLayer.get(), s.Tunnel(6));
  EXPECT_EQ(s.machine->curBuildLayer.get(), s.Builder(6));
  EXPECT_TRUE(log.Contains("Has Layer"));
  s.world.SetLogSink(nullptr);

  // Pushing layer 7's rock face halfway releases its own bridges only.
  s.Tunnel(7)->fakeLayerSpline->SetFirstFraction(0.5f);
  s.Frames(3);
  for (GameObject* b : Bridges(s.LayerObject(7))) EXPECT_FALSE(b->GetComponent<Rigidbody>()->isKinematic);
  for (int other : {6, 8})
    for (GameObject* b : Bridges(s.LayerObject(other))) EXPECT_TRUE(b->GetComponent<Rigidbody>()->isKinematic);
  // Released pieces fall and come to rest on the layer's floor.
  const float start = Bridges(s.LayerObject(7))[0]->transform().position().y;
  s.Frames(120);
  const float rest = Bridges(s.LayerObject(7))[0]->transform().position().y;
  EXPECT_LT(rest, start - 1.0f);
  EXPECT_GT(rest, -2.5f);
}

// ---- the wiper swing ------------------------------------------------------------

TEST(AutoRotationSwing, ReachesTheFarEndAtHalfASwingAndSnapsBack) {
  World world;
  GameObject* wiper = world.CreateObject("Wiper");
  AutoRotation* rotation = nullptr;
  {
    World::BuildScope scope(world);
    rotation = wiper->AddComponent<AutoRotation>();
    rotation->m_from = {0, 10, 0};
    rotation->m_to = {0, -50, 0};
    rotation->m_frequency = 2;  // a swing of 0.5 s
    rotation->turnOn = true;
  }
  const Quaternion from = Quaternion::Euler(0, 10, 0);
  const Quaternion to = Quaternion::Euler(0, -50, 0);
  // The ends were fixed at creation; later changes do nothing.
  rotation->m_to = {0, 80, 0};

  // Frames of 0.05 s: the swing starts in the first frame's tick.
  world.Step(0.05f);
  EXPECT_TRUE(rotation->swinging());
  EXPECT_LT(Quaternion::Angle(wiper->transform().localRotation(), from), 0.01f);
  world.RunFrames(5, 0.05f);  // 0.25 s into the swing
  EXPECT_LT(Quaternion::Angle(wiper->transform().localRotation(), to), 0.01f);
  world.RunFrames(2, 0.05f);  // on the way back
  const float back = Quaternion::Angle(wiper->transform().localRotation(), from);
  EXPECT_GT(back, 1.0f);
  EXPECT_LT(back, 60.0f);
  // Past 0.5 s (frame 11 or 12, as the float32 sum of the frame times
  // falls): snapped back to `from`, and the next tick starts a new swing.
  int frames = 0;
  while (rotation->swinging() && frames < 6) {
    world.Step(0.05f);
    ++frames;
  }
  EXPECT_GE(frames, 3);
  EXPECT_LE(frames, 4);
  EXPECT_FALSE(rotation->swinging());
  EXPECT_EQ(wiper->transform().localRotation(), from);
  world.Step(0.05f);
  EXPECT_TRUE(rotation->swinging());
}

TEST(AutoRotationSwing, StaysStillWhenNotTurnedOnAndResumesAfterBeingSwitchedOff) {
  World world;
  GameObject* idle = world.CreateObject("Idle");
  GameObject* wiper = world.CreateObject("Wiper");
  AutoRotation* still = nullptr;
  AutoRotation* moving = nullptr;
  {
    World::BuildScope scope(world);
    still = idle->AddComponent<AutoRotation>();
    moving = wiper->AddComponent<AutoRotation>();
    moving->turnOn = true;
  }
  world.RunFrames(10, 0.05f);
  EXPECT_FALSE(still->swinging());
  EXPECT_EQ(idle->transform().localRotation(), Quaternion::identity());

  // Switched off mid-swing, then on again: it swings again.
  ASSERT_TRUE(moving->swinging());
  wiper->SetActive(false);
  world.RunFrames(2, 0.05f);
  wiper->SetActive(true);
  world.RunFrames(2, 0.05f);
  const Quaternion before = wiper->transform().localRotation();
  world.RunFrames(2, 0.05f);
  EXPECT_TRUE(moving->swinging());
  EXPECT_GT(Quaternion::Angle(wiper->transform().localRotation(), before), 1.0f);
}

}  // namespace

// ---- contact groups ---------------------------------------------------------------

// Who meets whom: every reaction's partner and every solid pair the pieces
// rest on, nothing else; the catch volume meets all. The test is the pair
// as the physics world applies it, both ways round.
TEST(ContactGroups, EachReactionMeetsItsPartnersAndNoOneElse) {
  using contact::Group;
  auto meet = [](Group a, Group b) {
    const auto ga = static_cast<uint32_t>(a), gb = static_cast<uint32_t>(b);
    return (ga & contact::MaskOf(b)) != 0 && (gb & contact::MaskOf(a)) != 0;
  };
  struct Case {
    Group a, b;
    bool meet;
    const char* why;
  };
  const Case cases[] = {
      {Group::Drill, Group::LayerVolume, true, "DrillControl hears the layer"},
      {Group::Arm, Group::Debris, true, "the arms release loose pieces"},
      {Group::BuildContact, Group::BuildSpot, true, "Build hears the build spot"},
      {Group::RockFace, Group::Bridge, true, "FakeLayer releases bridges"},
      {Group::Debris, Group::Floor, true, "released debris lands"},
      {Group::Bridge, Group::Floor, true, "released bridges land"},
      {Group::Debris, Group::Bridge, true, "pieces land on each other"},
      {Group::Bridge, Group::Bridge, true, "pieces land on each other"},
      {Group::CatchVolume, Group::Floor, true, "the catch volume removes whatever it touches"},
      {Group::CatchVolume, Group::Drill, true, "the catch volume removes whatever it touches"},
      {Group::LayerVolume, Group::Debris, false, "a layer's volume around its pieces: nobody hears"},
      {Group::LayerVolume, Group::Floor, false, "a layer's volume around its floor: nobody hears"},
      {Group::BuildSpot, Group::Bridge, false, "nobody hears"},
      {Group::Drill, Group::BuildSpot, false, "the drill hears layers only"},
      {Group::Arm, Group::Bridge, false, "the arms release debris only"},
      {Group::RockFace, Group::Debris, false, "the rock face releases bridges only"},
      {Group::Floor, Group::Floor, false, "two static solids"},
      {Group::LayerVolume, Group::LayerVolume, false, "neighbouring layers' volumes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(meet(c.a, c.b), c.meet);
    EXPECT_EQ(meet(c.b, c.a), c.meet);
  }
}

// The template's colliders are in their groups, so the real volumes meet as above.
TEST(ContactGroups, TheLayerTemplatesCollidersAreInTheirGroups) {
  SpineScene s;
  s.Frames(1);
  GameObject* layer = s.LayerObject(6);
  auto groupOf = [](GameObject* g) { return g->GetComponent<Collider>()->contactGroup; };
  EXPECT_EQ(groupOf(layer), static_cast<uint32_t>(contact::Group::LayerVolume));
  EXPECT_EQ(groupOf(layer->transform().Find("BuildSpot")->gameObject()),
            static_cast<uint32_t>(contact::Group::BuildSpot));
  for (GameObject* b : Bridges(layer)) EXPECT_EQ(groupOf(b), static_cast<uint32_t>(contact::Group::Bridge));
}
