// Tunnel layers: the row's layout, skins and labels, the layer template's
// structure, the refine-level details, the build routines and the train.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/scenes/LayerTemplate.h"
#include "game/machine/FakeLayer.h"
#include "platform/Physics.h"
#include "tests/game/machine/SpineScene.h"

using namespace platform;
using spine_test::AllActive;
using spine_test::kAnchorZ;
using spine_test::NoneActive;
using spine_test::SpineScene;

namespace {

// Walks child 0 of the layer and then its child 0 without null checks, relying on the structure
// that the LayerTemplate test verifies.
std::shared_ptr<Material> ArcMaterial(GameObject* layer) {
  return layer->transform().GetChild(0)->GetChild(0)->gameObject()->GetComponent<MeshRenderer>()->material;
}

// The panels are the children of the second child under the layer's child 0. A layer without
// panels would give an empty list and leave the caller's loop nothing to compare; the
// LayerTemplate test requires at least one.
std::vector<std::shared_ptr<Material>> PanelMaterials(GameObject* layer) {
  std::vector<std::shared_ptr<Material>> out;
  for (Transform* panel : layer->transform().GetChild(0)->GetChild(1)->children())
    out.push_back(panel->gameObject()->GetComponent<MeshRenderer>()->material);
  return out;
}

// The mat argument serves twice, as the expected orderType and as the index into the layer's
// materials. A failed ASSERT leaves only this helper, so the calling loop goes on to the next
// layer, and the trace tells which one failed.
void ExpectLayer(const SpineScene& s, int i, float z, int mat, const std::string& label) {
  SCOPED_TRACE("layer " + std::to_string(i));
  GameObject* layer = s.LayerObject(i);
  ASSERT_NE(layer, nullptr);
  TunnelLayer* t = layer->GetComponent<TunnelLayer>();
  Vector3 p = layer->transform().position();
  EXPECT_FLOAT_EQ(p.x, 0);
  EXPECT_FLOAT_EQ(p.y, 0);
  EXPECT_FLOAT_EQ(p.z, z);
  // Tilted by −89.98° about x (read back in 0..360).
  Vector3 e = layer->transform().eulerAngles();
  EXPECT_NEAR(e.x, 360.0f - 89.98f, 1e-3f);
  EXPECT_NEAR(e.y, 0.0f, 1e-3f);
  EXPECT_NEAR(e.z, 0.0f, 1e-3f);
  EXPECT_EQ(t->orderType, mat);
  // Compares pointers, so the renderer must hold the very material object from the list, not one
  // that merely looks the same.
  EXPECT_EQ(ArcMaterial(layer), t->materials[static_cast<size_t>(mat)]);
  for (const auto& m : PanelMaterials(layer)) EXPECT_EQ(m, t->materials[static_cast<size_t>(mat)]);
  EXPECT_EQ(t->countText->text, label);
}

// The 14 children are the four older ones plus ten layers. Layer 0 lies at z 16 with skin 0 and
// label "1"; layer 9 lies at z −20 with skin 1 and label "10". The size is asserted first because
// the loop indexes the list.
TEST(SpawnTunnelLayers, TenLayersBehindTheAnchorWithAlternatingSkinsAndNumbers) {
  SpineScene s;
  ASSERT_EQ(s.gm->layers.size(), 10u);
  EXPECT_EQ(s.layersRoot->transform().childCount(), 14);
  // The anchor is the last start layer, at kAnchorZ.
  for (int i = 0; i < 10; ++i) {
    ExpectLayer(s, i, kAnchorZ - 4.0f * static_cast<float>(i + 1), i % 2, std::to_string(i + 1));
    EXPECT_EQ(s.gm->layers[static_cast<size_t>(i)].get(), s.LayerObject(i));
  }
  // The two skins really differ, so the alternation is visible.
  EXPECT_NE(s.Tunnel(0)->materials[0], s.Tunnel(0)->materials[1]);
}

// With layer 9 at z −20 as the mould, layer 10 must land at z −24 with label "11". The numbers run
// on across batches while the skins start again at 0, and the manager's list holds just the newest
// batch.
TEST(SpawnTunnelLayers, ALaterBatchContinuesTheRowFromTheLastLayer) {
  SpineScene s;
  s.gm->firstLayerMould = s.LayerObject(9);
  s.LayerObject(0)->SetActive(false);  // switched-off layers still count for the numbers
  s.gm->SpawnTunnelLayers(4);
  ASSERT_EQ(s.gm->layers.size(), 4u);
  EXPECT_EQ(s.gm->layers[0].get(), s.LayerObject(10));
  for (int i = 10; i < 14; ++i)
    ExpectLayer(s, i, kAnchorZ - 4.0f * static_cast<float>(i + 1), (i - 10) % 2, std::to_string(i + 1));

  // A batch of zero empties the manager's list but leaves the row alone: 4 older children + 10 + 4
  // layers = 18.
  s.gm->SpawnTunnelLayers(0);
  EXPECT_TRUE(s.gm->layers.empty());
  EXPECT_EQ(s.layersRoot->transform().childCount(), 18);
}

// The helpers and build tests index into children without checking, so a change to the template
// should be matched here first. ASSERT is used where a later line dereferences the value, EXPECT
// elsewhere.
TEST(LayerTemplate, HasTheStructureTheLayerComponentsWalk) {
  World world;
  RegisterLayerTemplate(world.resources());
  const Template* t = world.resources().LoadTemplate(kLayerTemplatePath);
  ASSERT_NE(t, nullptr);
  GameObject* layer = Instantiate(t);
  ASSERT_NE(layer, nullptr);
  Transform& r = layer->transform();
  auto* tunnel = layer->GetComponent<TunnelLayer>();
  auto* build = layer->GetComponent<BuildLayer>();
  ASSERT_NE(tunnel, nullptr);
  ASSERT_NE(build, nullptr);
  // The drill's contact is the root's own trigger.
  ASSERT_NE(layer->GetComponent<BoxCollider>(), nullptr);
  EXPECT_TRUE(layer->GetComponent<BoxCollider>()->isTrigger);

  EXPECT_EQ(tunnel->materials.size(), 2u);
  EXPECT_NE(r.GetChild(0)->GetChild(0)->gameObject()->GetComponent<MeshRenderer>(), nullptr);
  EXPECT_GE(r.GetChild(0)->GetChild(1)->childCount(), 1);
  EXPECT_EQ(tunnel->fakeLayer->transform().parent(), &r);
  EXPECT_NE(tunnel->fakeLayer->GetComponent<FakeLayer>(), nullptr);
  // The fake layer has to be the path's single follower, otherwise moving along the path would
  // shift something else or nothing.
  ASSERT_EQ(tunnel->fakeLayerSpline->followers.size(), 1u);
  EXPECT_EQ(tunnel->fakeLayerSpline->followers[0].target.get(), &tunnel->fakeLayer->transform());
  EXPECT_NE(tunnel->rocks.get(), nullptr);
  EXPECT_NE(tunnel->countText.get(), nullptr);

  Transform* spot = r.Find("BuildSpot");
  ASSERT_NE(spot, nullptr);
  EXPECT_TRUE(spot->gameObject()->GetComponent<BoxCollider>()->isTrigger);

  // The build routines pick a piece by child index, so each set needs children 0 to 3, all off
  // until their turn comes.
  for (const Ref<GameObject>& set : {build->plataform, build->rails, build->wallsSide_1, build->wallsSide_2}) {
    ASSERT_EQ(set->transform().childCount(), 4) << set->name;
    for (Transform* piece : set->transform().children()) EXPECT_FALSE(piece->gameObject()->activeSelf());
  }
  for (const auto* group : {&build->propParents_A, &build->propParents_B}) {
    ASSERT_FALSE(group->empty());
    for (const Ref<GameObject>& element : *group) {
      EXPECT_FALSE(element->activeSelf());
      EXPECT_NE(element->GetComponent<Animator>(), nullptr);
      EXPECT_GE(element->transform().childCount(), 1);
    }
  }
  // NoneActive accepts an empty list, hence the separate check that each set has parts. level_E is
  // not in the list, so this test allows it to be empty.
  for (const auto* set : {&build->level_A, &build->level_B, &build->level_C, &build->level_D}) {
    EXPECT_FALSE(set->empty());
    EXPECT_TRUE(NoneActive(*set));
  }

  // Bridge pieces three levels below the root, loose pieces under the debris.
  int bridges = 0;
  // Only one layer was instantiated in this world, so the count of three below is per layer. A
  // find result of 0 means the name starts with the prefix.
  for (GameObject* g : world.Objects()) {
    if (g->name.find("Bridge (") == 0) {
      ++bridges;
      EXPECT_EQ(g->transform().parent()->parent()->parent(), &r);
      ASSERT_NE(g->GetComponent<Rigidbody>(), nullptr);
      EXPECT_TRUE(g->GetComponent<Rigidbody>()->isKinematic);
    }
  }
  EXPECT_EQ(bridges, 3);
  ASSERT_GE(build->wallDebris->transform().childCount(), 1);
  GameObject* loose = build->wallDebris->transform().GetChild(0)->gameObject();
  EXPECT_NE(loose->name.find("Cylinder.087"), std::string::npos);
  EXPECT_NE(loose->GetComponent<Rigidbody>(), nullptr);
}

// ---- refine-level details ----------------------------------------------------

struct DetailsRow {
  int32_t refine;
  // Apart from propChildren and train, each flag is compared with AllActive, so false means that
  // not every part of the set is on.
  bool a, b, c, d, propChildren, machines, wallArms, builderArms, train;
};

// From 2 to 7 the levels add up: row 5 keeps a, b, c and the machines of row 4 and adds the wall
// arms. Level 8 switches nothing on, so the sets do not simply stay on for every higher level.
const DetailsRow kDetailsRows[] = {
    {1, false, false, false, false, false, false, false, false, false},
    {2, true, false, false, false, false, true, false, false, false},
    {3, true, true, false, false, false, true, false, false, false},
    {4, true, true, true, false, false, true, false, false, false},
    {5, true, true, true, false, false, true, true, false, false},
    {6, true, true, true, true, false, true, true, true, false},
    {7, true, true, true, true, true, true, true, true, true},
    {8, false, false, false, false, false, false, false, false, false},
};

// Looks at the children's own flags and not at the group elements, which have a separate switch.
// That is how the children can be on at level 7 while the elements are still off.
bool PropChildrenActive(const std::vector<Ref<GameObject>>& group, bool wanted) {
  for (const Ref<GameObject>& element : group)
    for (Transform* child : element->transform().children())
      if (child->gameObject()->activeSelf() != wanted) return false;
  return true;
}

TEST(SetLevelDetails, SwitchesOnTheSetsOfEachRefineLevel) {
  for (const DetailsRow& row : kDetailsRows) {
    SCOPED_TRACE("refine level " + std::to_string(row.refine));
    // A fresh scene per row keeps parts switched on for one level out of the checks for the next.
    SpineScene s;
    BuildLayer* layer = s.Builder(0);
    layer->SetLevelDetails(row.refine);

    EXPECT_EQ(AllActive(layer->level_A), row.a);
    EXPECT_EQ(AllActive(layer->level_B), row.b);
    EXPECT_EQ(AllActive(layer->level_C), row.c);
    EXPECT_EQ(AllActive(layer->level_D), row.d);
    EXPECT_TRUE(NoneActive(layer->level_E));
    EXPECT_TRUE(PropChildrenActive(layer->propParents_A, row.propChildren));
    EXPECT_TRUE(PropChildrenActive(layer->propParents_B, row.propChildren));
    // The group elements wait for the last wall piece.
    EXPECT_TRUE(NoneActive(layer->propParents_A));
    EXPECT_TRUE(NoneActive(layer->propParents_B));
    EXPECT_EQ(AllActive(s.machine->builder_Machines), row.machines);
    EXPECT_EQ(AllActive(s.machine->wallArms), row.wallArms);
    EXPECT_EQ(AllActive(s.machine->builder_Arms), row.builderArms);
    // Other layers are not touched.
    EXPECT_TRUE(NoneActive(s.Builder(1)->level_A));

    // The train starts only from level 7, once three layers are dug.
    s.Frames(1);
    // Stopping the machine does not end the waiting train routine: at level 7 the train still
    // starts afterwards. The dug count is then set by hand.
    s.machine->StopMachine();
    s.machine->layerCount = 3;
    s.Frames(2);
    EXPECT_EQ(s.train->activeSelf(), row.train);
    EXPECT_EQ(s.trainPath->gameObject()->activeSelf(), row.train);
  }
}

// ---- build routines -------------------------------------------------------------

TEST(BuildRoutines, PlatformThenRailAQuarterSecondLater) {
  // The refine level is set in the configure step, before any game code runs. It happens to equal
  // the argument of BuildPlataform below, but that one is the piece index.
  SpineScene s([](SpineScene& x) { x.gm->refineLevel = 2; });
  s.Frames(1);
  s.machine->StopMachine();
  BuildLayer* layer = s.Builder(1);
  // Starting the routine runs it up to its first wait at once, which is why the platform piece can
  // be checked without stepping a frame.
  s.machine->StartCoroutine(layer->BuildPlataform(2));
  EXPECT_TRUE(layer->plataform->transform().GetChild(2)->gameObject()->activeSelf());
  EXPECT_FALSE(layer->rails->transform().GetChild(2)->gameObject()->activeSelf());
  EXPECT_TRUE(AllActive(layer->level_A));  // the details run first, at the current refine level
  // The rail is due at 0.25 s. Checking at 4 × 0.05 = 0.2 s and again at 0.3 s brackets that
  // moment without depending on rounding at the exact time.
  s.world.RunFrames(4, 0.05f);  // 0.2 s
  EXPECT_FALSE(layer->rails->transform().GetChild(2)->gameObject()->activeSelf());
  s.world.RunFrames(2, 0.05f);  // 0.3 s
  EXPECT_TRUE(layer->rails->transform().GetChild(2)->gameObject()->activeSelf());
  for (int i : {0, 1, 3}) {
    EXPECT_FALSE(layer->plataform->transform().GetChild(i)->gameObject()->activeSelf());
    EXPECT_FALSE(layer->rails->transform().GetChild(i)->gameObject()->activeSelf());
  }
}

TEST(BuildRoutines, StoppingTheMachineLeavesTheLaterPiecesOff) {
  SpineScene s;
  s.Frames(1);
  s.machine->StopMachine();
  BuildLayer* layer = s.Builder(1);
  s.machine->StartCoroutine(layer->BuildPlataform(0));
  // The routine was started on the machine, so stopping the machine ends it during its wait. The
  // piece already shown stays, and 0.5 s, twice the delay, passes without a rail.
  s.machine->StopMachine();
  s.world.RunFrames(10, 0.05f);
  EXPECT_TRUE(layer->plataform->transform().GetChild(0)->gameObject()->activeSelf());
  EXPECT_FALSE(layer->rails->transform().GetChild(0)->gameObject()->activeSelf());
}

// The layer picks the group, A for even and B for odd, while index is the wall piece, of which 3
// is the last.
struct PropsCase {
  int32_t refine;
  int layer;  // even layers have orderType 0, odd ones 1
  int32_t index;
  bool showsA, showsB;
};

// The first three cases meet both conditions; {7, 0, 2} fails on the piece and the refine 6 cases
// on the level. Refine 8 still shows its group, although SetLevelDetails switches nothing on at
// that level.
TEST(BuildRoutines, LastWallPieceShowsThisLayersPropGroupFromRefineSeven) {
  const PropsCase cases[] = {
      {7, 0, 3, true, false}, {7, 1, 3, false, true}, {8, 2, 3, true, false},
      {7, 0, 2, false, false}, {6, 0, 3, false, false}, {6, 1, 3, false, false},
  };
  for (const PropsCase& c : cases) {
    SCOPED_TRACE("refine " + std::to_string(c.refine) + " layer " + std::to_string(c.layer) + " index " +
                 std::to_string(c.index));
    // Capturing the loop variable by reference is fine here because the constructor calls the
    // function before it returns.
    SpineScene s([&](SpineScene& x) { x.gm->refineLevel = c.refine; });
    s.Frames(1);
    s.machine->StopMachine();
    BuildLayer* layer = s.Builder(c.layer);
    s.machine->StartCoroutine(layer->BuildWalls(c.index));
    EXPECT_TRUE(layer->wallsSide_1->transform().GetChild(c.index)->gameObject()->activeSelf());
    EXPECT_TRUE(layer->wallsSide_2->transform().GetChild(c.index)->gameObject()->activeSelf());
    // The group is due after 2 s, so it is checked just before, at 39 × 0.05 = 1.95 s, and just
    // after, at 2.05 s.
    s.world.RunFrames(39, 0.05f);  // 1.95 s
    EXPECT_TRUE(NoneActive(layer->propParents_A));
    EXPECT_TRUE(NoneActive(layer->propParents_B));
    s.world.RunFrames(2, 0.05f);  // 2.05 s
    EXPECT_EQ(AllActive(layer->propParents_A), c.showsA);
    EXPECT_EQ(AllActive(layer->propParents_B), c.showsB);
    if (c.showsA) {
      EXPECT_EQ(layer->propParents_A[0]->GetComponent<Animator>()->currentState(-1), "Entry");
    } else {
      EXPECT_TRUE(NoneActive(layer->propParents_A));
    }
    // A false AllActive would also fit a half-shown group, so a group that must stay hidden is
    // checked again with NoneActive.
    if (!c.showsB) {
      EXPECT_TRUE(NoneActive(layer->propParents_B));
    }
  }
}

// ---- the train ------------------------------------------------------------------

TEST(StartTrain, StartsOneTweenHoweverOftenItRuns) {
  SpineScene s([](SpineScene& x) { x.gm->refineLevel = 7; });
  s.Frames(1);
  s.machine->StopMachine();
  // Counted after the machine has stopped, so tweens that are already running do not distort the
  // comparisons below.
  const size_t tweensBefore = s.world.tweens().activeCount();
  // Every platform build at refine 7 starts another train routine.
  for (int i = 0; i < 4; ++i) s.Builder(0)->SetLevelDetails(7);
  // With the four calls above this makes five requests for the train, one of them started directly
  // on the manager.
  s.gm->StartCoroutine(s.gm->StartTrain());
  s.Frames(5);
  EXPECT_FALSE(s.train->activeSelf());  // waits for the third dug layer
  EXPECT_EQ(s.world.tweens().activeCount(), tweensBefore);

  s.machine->layerCount = 3;
  s.Frames(2);
  EXPECT_TRUE(s.train->activeSelf());
  EXPECT_TRUE(s.trainPath->gameObject()->activeSelf());
  // All the waiting routines see the third layer within these two frames, yet exactly one tween
  // may be added. Two tweens would both be moving the same train.
  EXPECT_EQ(s.world.tweens().activeCount(), tweensBefore + 1);

  // Started again once it runs: still one.
  s.Builder(1)->SetLevelDetails(7);
  s.Frames(3);
  EXPECT_EQ(s.world.tweens().activeCount(), tweensBefore + 1);

  // From fraction 1 towards 0 over 4 s after a 1 s delay, then back.
  const Vector3 end = s.trainPath->GetPoint(1);
  const Vector3 start = s.trainPath->GetPoint(0);
  // The short frames since the third layer add up to at most 5/60, about 0.08 s, so the train has
  // left its 1 s delay by 0.1 to 0.2 s of a 4 s run. The 1.5 units allowed are a small part of the
  // 30-unit path.
  s.world.RunFrames(22, 0.05f);  // 1.1 s
  EXPECT_LT(Vector3::Distance(s.train->transform().position(), end), 1.5f);
  s.world.RunFrames(78, 0.05f);  // 5 s: at the far end of the run
  EXPECT_LT(Vector3::Distance(s.train->transform().position(), start), 0.5f);
  // The return takes another 4 s without a second delay: 1 + 4 + 4 = 9.
  s.world.RunFrames(80, 0.05f);  // 9 s: back again
  EXPECT_LT(Vector3::Distance(s.train->transform().position(), end), 1.0f);
  // The tween still counts as active after the full round trip, so it has neither ended nor been
  // joined by another.
  EXPECT_EQ(s.world.tweens().activeCount(), tweensBefore + 1);
}

}  // namespace
