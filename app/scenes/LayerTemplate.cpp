#include "app/scenes/LayerTemplate.h"

#include <memory>
#include <string>
#include <vector>

#include "app/scenes/SceneKit.h"
#include "game/machine/BuildLayer.h"
#include "game/machine/ContactGroups.h"
#include "game/machine/FakeLayer.h"
#include "game/machine/TunnelLayer.h"
#include "platform/Animation.h"
#include "platform/Paths.h"
#include "platform/Physics.h"
#include "platform/Rendering.h"

using namespace platform;
using borer::kit::AddBox;
using borer::kit::Group;
using borer::kit::MakeMaterial;
using borer::kit::Numbered;
using borer::kit::Piece;

namespace {

// Layer space: x across the tunnel, y along it (world −z once the layer is
// tilted), z up. The layer spans y −2..2; the floor is at z −1.5.
constexpr float kHalfLength = 2.0f;
constexpr float kFloor = -1.5f;
// The track bed's top, a little below 0.3 over the floor: a released bridge
// piece (0.3 thick) lying on the floor has its top there, and two level faces
// one over the other flicker in stripes.
constexpr float kTrackTop = kFloor + 0.26f;

struct LayerLooks {
  std::shared_ptr<Material> skinA, skinB;  // the two alternative skins
  std::shared_ptr<Material> rock, platform, rail, wall, prop, decoration, bridge, debris;
};

// A piece that falls once released: solid box on a kinematic body.
void Loose(GameObject* g, Vector3 size, contact::Group group) {
  contact::Join(AddBox(g, size, false), group);
  g->AddComponent<Rigidbody>();  // kinematic until a contact releases it
}

// Four pieces of one buildable kind, one per metre of the layer, all off.
std::vector<GameObject*> FourPieces(World& w, const std::string& name, Transform* parent, float x, float z,
                                    Vector3 size, const std::shared_ptr<Material>& material) {
  std::vector<GameObject*> out;
  for (int i = 0; i < 4; ++i) {
    float y = -kHalfLength + 0.5f + static_cast<float>(i);
    GameObject* p = Piece(w, Numbered(name, i), parent, {x, y, z}, MeshShape::Box, size, material);
    p->SetActive(false);
    out.push_back(p);
  }
  return out;
}

std::vector<Ref<GameObject>> PropGroup(World& w, const std::string& name, Transform* parent, float side,
                                       const LayerLooks& looks) {
  std::vector<Ref<GameObject>> group;
  for (int i = 0; i < 2; ++i) {
    float y = -1.0f + 2.0f * static_cast<float>(i);
    GameObject* element = Group(w, Numbered(name, i), parent, {side * 1.4f, y, kFloor + 0.2f});
    auto* animator = element->AddComponent<Animator>();
    animator->states = {"Entry"};
    GameObject* crate = Piece(w, "Crate", &element->transform(), {0, 0, 0.25f}, MeshShape::Box, {0.5f, 0.5f, 0.5f},
                              looks.prop);
    GameObject* lamp = Piece(w, "Lamp", &element->transform(), {0, 0.3f, 0.7f}, MeshShape::Cylinder,
                             {0.1f, 0.1f, 0.4f}, looks.prop);
    crate->SetActive(false);
    lamp->SetActive(false);
    element->SetActive(false);
    group.push_back(element);
  }
  return group;
}

std::vector<Ref<GameObject>> LevelSet(World& w, const std::string& name, Transform* parent, float z,
                                      const LayerLooks& looks) {
  std::vector<Ref<GameObject>> set;
  for (int i = 0; i < 2; ++i) {
    float x = i == 0 ? -1.6f : 1.6f;
    GameObject* part = Piece(w, Numbered(name, i), parent, {x, 0, z}, MeshShape::Box, {0.3f, 3.6f, 0.15f},
                             looks.decoration);
    part->SetActive(false);
    set.push_back(part);
  }
  return set;
}

// What the layer's two components are wired to once the tree is built.
struct LayerParts {
  GameObject* arc = nullptr;
  GameObject* arcRocks = nullptr;
  GameObject* face = nullptr;
  SplinePath* facePath = nullptr;
  GameObject* dirt = nullptr;
  ParticleSystem* rocks = nullptr;
  TextMesh* count = nullptr;
  GameObject* debris = nullptr;
  GameObject* plataform = nullptr;
  GameObject* rails = nullptr;
  GameObject* walls1 = nullptr;
  GameObject* walls2 = nullptr;
};

// 0: shell, the part that takes the layer's skin.
void AddShell(World& w, Transform* r, const LayerLooks& looks, LayerParts& parts) {
  GameObject* shell = Group(w, "Shell", r);
  parts.arc = Piece(w, "Arc", &shell->transform(), {0, 0, 0.5f}, MeshShape::Cylinder, {4.6f, 4.0f, 4.6f},
                    looks.skinA);
  GameObject* panels = Group(w, "ArcPanels", &shell->transform());
  Piece(w, Numbered("Panel", 0), &panels->transform(), {-2.2f, 0, 0.25f}, MeshShape::Box, {0.2f, 4.0f, 3.5f},
        looks.skinA);
  Piece(w, Numbered("Panel", 1), &panels->transform(), {2.2f, 0, 0.25f}, MeshShape::Box, {0.2f, 4.0f, 3.5f},
        looks.skinA);
  Piece(w, Numbered("Panel", 2), &panels->transform(), {0, 0, 2.1f}, MeshShape::Box, {4.2f, 4.0f, 0.2f},
        looks.skinA);
  // The floor bed is solid, so released pieces come to rest on it.
  GameObject* bed = Piece(w, Numbered("Panel", 3), &panels->transform(), {0, 0, kFloor - 0.1f}, MeshShape::Box,
                          {4.2f, 4.0f, 0.2f}, looks.skinA);
  contact::Join(AddBox(bed, {4.2f, 4.0f, 0.2f}, false), contact::Group::Floor);
  parts.arcRocks = Group(w, "ArcRocks", &shell->transform());
  for (int i = 0; i < 3; ++i)
    Piece(w, Numbered("ArcRock", i), &parts.arcRocks->transform(), {-1.2f + 1.2f * static_cast<float>(i), 0, 1.9f},
          MeshShape::Sphere, {0.5f, 0.5f, 0.4f}, looks.rock);
}

// 1, 2: the rock face filling the layer's near end, and the path it is
// pushed along while drilled: forward through the bridge span, then down
// into the floor.
void AddRockFace(World& w, Transform* r, const LayerLooks& looks, LayerParts& parts) {
  GameObject* face = Piece(w, "FakeLayer", r, {0, -1.2f, 0.2f}, MeshShape::Box, {3.8f, 0.6f, 3.6f}, looks.rock);
  contact::Join(AddBox(face, {3.8f, 0.6f, 3.6f}, true), contact::Group::RockFace);
  face->AddComponent<FakeLayer>();
  GameObject* facePathObject = Group(w, "FakeLayerPath", r);
  auto* facePath = facePathObject->AddComponent<SplinePath>();
  facePath->anchors = {{0, -1.2f, 0.2f}, {0, 0.6f, 0.2f}, {0, 1.4f, -2.6f}};
  facePath->AddFollower(&face->transform(), 0);
  parts.face = face;
  parts.facePath = facePath;
}

// 3, 4, 5: loose dirt, the drilling particles and the layer number.
void AddDirtAndCount(World& w, Transform* r, const LayerLooks& looks, LayerParts& parts) {
  parts.dirt = Group(w, "DirtRocks", r);
  for (int i = 0; i < 2; ++i)
    Piece(w, Numbered("Dirt", i), &parts.dirt->transform(),
          {-0.8f + 1.6f * static_cast<float>(i), -1.6f, kFloor + 0.15f}, MeshShape::Sphere, {0.35f, 0.35f, 0.3f},
          looks.rock);
  GameObject* rocksObject = Group(w, "Rocks", r, {0, -1.5f, 0});
  parts.rocks = rocksObject->AddComponent<ParticleSystem>();
  parts.rocks->duration = 0.5f;
  GameObject* label = Group(w, "CountText", r, {0, -1.9f, 2.4f});
  parts.count = label->AddComponent<TextMesh>();
  parts.count->characterSize = 0.5f;
}

// 6: where the machine's build contact learns which layer it builds on.
// 7: loose pieces along the walls, released by the builder and clean arms.
void AddBuildSpotAndDebris(World& w, Transform* r, const LayerLooks& looks, LayerParts& parts) {
  GameObject* spot = Group(w, "BuildSpot", r, {0, -1.4f, kFloor + 0.3f});
  contact::Join(AddBox(spot, {1.0f, 0.6f, 0.6f}, true), contact::Group::BuildSpot);

  parts.debris = Group(w, "WallDebris", r);
  for (int i = 0; i < 2; ++i) {
    float x = i == 0 ? -1.7f : 1.7f;
    GameObject* p = Piece(w, Numbered("Cylinder.087", i), &parts.debris->transform(), {x, -1.0f, kFloor + 0.2f},
                          MeshShape::Cylinder, {0.3f, 0.3f, 0.4f}, looks.debris);
    Loose(p, {0.3f, 0.3f, 0.4f}, contact::Group::Debris);
  }
}

// 8 .. 11: the buildable pieces, index i one metre along the layer.
void AddBuildablePieces(World& w, Transform* r, const LayerLooks& looks, LayerParts& parts) {
  parts.plataform = Group(w, "Plataform", r);
  FourPieces(w, "Plataform", &parts.plataform->transform(), 0, kFloor + 0.1f, {3.0f, 1.0f, 0.2f}, looks.platform);
  parts.rails = Group(w, "Rails", r);
  FourPieces(w, "Rail", &parts.rails->transform(), 0, kTrackTop - 0.05f, {1.6f, 1.0f, 0.1f}, looks.rail);
  parts.walls1 = Group(w, "WallsSide_1", r);
  FourPieces(w, "Wall", &parts.walls1->transform(), -1.95f, 0.2f, {0.15f, 1.0f, 3.2f}, looks.wall);
  parts.walls2 = Group(w, "WallsSide_2", r);
  FourPieces(w, "Wall", &parts.walls2->transform(), 1.95f, 0.2f, {0.15f, 1.0f, 3.2f}, looks.wall);
}

// 12, 13: props (group A on one side, B on the other) and level decorations.
void AddPropsAndLevels(World& w, Transform* r, const LayerLooks& looks, BuildLayer* build) {
  GameObject* props = Group(w, "Props", r);
  build->propParents_A = PropGroup(w, "PropsA", &props->transform(), -1.0f, looks);
  build->propParents_B = PropGroup(w, "PropsB", &props->transform(), 1.0f, looks);
  GameObject* levelParts = Group(w, "LevelParts", r);
  build->level_A = LevelSet(w, "Level_A", &levelParts->transform(), kFloor + 0.5f, looks);
  build->level_B = LevelSet(w, "Level_B", &levelParts->transform(), kFloor + 1.2f, looks);
  build->level_C = LevelSet(w, "Level_C", &levelParts->transform(), 0.4f, looks);
  build->level_D = LevelSet(w, "Level_D", &levelParts->transform(), 1.1f, looks);
  build->level_E = LevelSet(w, "Level_E", &levelParts->transform(), 1.7f, looks);
}

// 14: a bridge span across the top, three levels under the layer root,
// in the rock face's way once it is pushed.
void AddBridges(World& w, Transform* r, const LayerLooks& looks) {
  GameObject* bridges = Group(w, "Bridges", r);
  GameObject* span = Group(w, "BridgeSpan", &bridges->transform(), {0, 0.6f, 1.6f});
  for (int i = 0; i < 3; ++i) {
    GameObject* b = Piece(w, Numbered("Bridge", i), &span->transform(), {-1.0f + static_cast<float>(i), 0, 0},
                          MeshShape::Box, {0.9f, 0.3f, 0.3f}, looks.bridge);
    Loose(b, {0.9f, 0.3f, 0.3f}, contact::Group::Bridge);
  }
}

void Wire(TunnelLayer* tunnel, BuildLayer* build, const LayerParts& parts, const LayerLooks& looks) {
  tunnel->arc = parts.arc;
  tunnel->arcRocks = parts.arcRocks;
  tunnel->fakeLayer = parts.face;
  tunnel->fakeLayerSpline = parts.facePath;
  tunnel->dirtRocks = parts.dirt;
  tunnel->rocks = parts.rocks;
  tunnel->materials = {looks.skinA, looks.skinB};
  tunnel->countText = parts.count;

  build->wallDebris = parts.debris;
  build->rails = parts.rails;
  build->plataform = parts.plataform;
  build->wallsSide_1 = parts.walls1;
  build->wallsSide_2 = parts.walls2;
}

GameObject* BuildLayerTree(World& w, const LayerLooks& looks) {
  GameObject* root = w.CreateObject("TunnelLayer");
  Transform* r = &root->transform();
  auto* tunnel = root->AddComponent<TunnelLayer>();
  auto* build = root->AddComponent<BuildLayer>();
  // The drill's contact volume; a little shorter than the layer, so the
  // volumes of neighbouring layers never touch.
  contact::Join(AddBox(root, {4.4f, 3.6f, 4.0f}, true), contact::Group::LayerVolume);

  // The children in the order the layer's components know them by.
  LayerParts parts;
  AddShell(w, r, looks, parts);
  AddRockFace(w, r, looks, parts);
  AddDirtAndCount(w, r, looks, parts);
  AddBuildSpotAndDebris(w, r, looks, parts);
  AddBuildablePieces(w, r, looks, parts);
  AddPropsAndLevels(w, r, looks, build);
  AddBridges(w, r, looks);
  Wire(tunnel, build, parts, looks);
  return root;
}

}  // namespace

void RegisterLayerTemplate(Resources& resources, const std::string& path) {
  auto looks = std::make_shared<LayerLooks>();
  looks->skinA = MakeMaterial("LayerSkinA", {0.55f, 0.42f, 0.3f});
  looks->skinB = MakeMaterial("LayerSkinB", {0.42f, 0.36f, 0.3f});
  looks->rock = MakeMaterial("Rock", {0.45f, 0.35f, 0.25f});
  looks->platform = MakeMaterial("Platform", {0.6f, 0.6f, 0.62f});
  looks->rail = MakeMaterial("Rail", {0.35f, 0.35f, 0.4f});
  looks->wall = MakeMaterial("Wall", {0.75f, 0.72f, 0.65f});
  looks->prop = MakeMaterial("Prop", {0.9f, 0.6f, 0.15f});
  looks->decoration = MakeMaterial("Decoration", {0.2f, 0.55f, 0.85f});
  looks->bridge = MakeMaterial("Bridge", {0.5f, 0.4f, 0.3f});
  looks->debris = MakeMaterial("Debris", {0.4f, 0.3f, 0.22f});
  resources.RegisterTemplate(path, [looks](World& w) { return BuildLayerTree(w, *looks); });
}
