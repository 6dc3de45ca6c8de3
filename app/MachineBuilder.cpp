#include "app/MachineBuilder.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "app/GameConfig.h"
#include "app/SceneKit.h"
#include "game/machine/AutoRotation.h"
#include "game/machine/Build.h"
#include "game/machine/BuilderArm.h"
#include "game/machine/CleanArm.h"
#include "game/machine/ContactGroups.h"
#include "game/machine/DrillControl.h"
#include "game/machine/MachineManager.h"
#include "platform/log.h"
#include "platform/physics.h"

namespace borer {

using namespace platform;
using kit::AddAnimator;
using kit::AddBox;
using kit::AddSphere;
using kit::Group;
using kit::MakeMaterial;
using kit::Numbered;
using kit::Path;
using kit::Piece;

namespace {

struct MachineLooks {
  std::shared_ptr<Material> paint = MakeMaterial("MachinePaint", {0.96f, 0.72f, 0.12f});
  std::shared_ptr<Material> trim = MakeMaterial("MachineTrim", {0.2f, 0.22f, 0.26f});
  std::shared_ptr<Material> steel = MakeMaterial("Steel", {0.62f, 0.64f, 0.68f});
  std::shared_ptr<Material> glass = MakeMaterial("Glass", {0.55f, 0.8f, 0.95f, 0.8f});
  std::shared_ptr<Material> rubber = MakeMaterial("Rubber", {0.12f, 0.12f, 0.12f});
  std::shared_ptr<Material> beacon = MakeMaterial("Beacon", {1.0f, 0.35f, 0.1f});
  std::shared_ptr<Material> upgrade = MakeMaterial("UpgradePart", {0.2f, 0.6f, 0.95f});
  std::shared_ptr<Material> drillUpgrade = MakeMaterial("DrillUpgrade", {0.85f, 0.25f, 0.25f});
  std::shared_ptr<Material> rock = MakeMaterial("RefineRock", {0.45f, 0.35f, 0.25f});
  std::shared_ptr<Material> ore = MakeMaterial("Ore", {0.95f, 0.8f, 0.3f});
  std::shared_ptr<Material> coin = MakeMaterial("Coin", {1.0f, 0.84f, 0.0f});
  std::shared_ptr<Material> train = MakeMaterial("Train", {0.75f, 0.15f, 0.15f});
  std::shared_ptr<Material> crate = MakeMaterial("Crate", {0.6f, 0.45f, 0.25f});
};

/// Parts that appear with the upgrade levels: switched off until then.
std::vector<Ref<GameObject>> OffPair(World& w, const std::string& name, Transform* parent, Vector3 right,
                                     Vector3 size, const std::shared_ptr<Material>& material) {
  std::vector<Ref<GameObject>> parts;
  for (int i = 0; i < 2; ++i) {
    const float side = i == 0 ? -1.0f : 1.0f;
    GameObject* p = Piece(w, Numbered(name, i), parent, {side * right.x, right.y, right.z}, MeshShape::Box, size,
                          material);
    p->SetActive(false);
    parts.push_back(p);
  }
  return parts;
}

/// Makes `target` the path's first follower, at fraction 0.
void Follow(SplinePath* path, GameObject* target) { path->AddFollower(&target->transform(), 0); }

}  // namespace

MachineParts BuildMachine(World& w, const Config& config, float firstLayerZ) {
  const MachineLooks looks;
  MachineParts out;

  GameObject* root = w.CreateObject("Machine");
  auto* m = root->AddComponent<MachineManager>();
  out.manager = m;
  Transform* r = &root->transform();

  // ---- body on the main path -------------------------------------------------
  // The path spans one layer; it moves 4 units along −z after every layer
  // and the body goes back to its start, so the body moves on smoothly. The
  // body is not a child of the path, which would carry it along at the jump.
  const Vector3 bodyStart{0, kBodyHeight, firstLayerZ + kBodyAheadOfLayer};
  m->mainSpline = Path(w, "MainPath", r, bodyStart, {{0, 0, 0}, {0, 0, -4}});
  GameObject* body = Group(w, "Body", r, bodyStart);
  out.body = body;
  Transform* b = &body->transform();
  // The contact volumes under the body move with it.
  body->AddComponent<Rigidbody>();  // kinematic: follows the transform
  Follow(m->mainSpline.get(), body);

  Piece(w, "Hull", b, {0, 0, 0}, MeshShape::Box, {2.6f, 1.0f, 3.0f}, looks.paint);
  Piece(w, "Skirt", b, {0, -0.45f, 0}, MeshShape::Box, {2.7f, 0.15f, 3.1f}, looks.trim);
  GameObject* cab = Piece(w, "Cab", b, {0, 0.85f, 0.1f}, MeshShape::Box, {1.4f, 0.7f, 1.0f}, looks.trim);
  Piece(w, "Windshield", &cab->transform(), {0, 0, -0.52f}, MeshShape::Box, {1.2f, 0.45f, 0.04f}, looks.glass);

  // Wipers swing on the windshield; each pivots at its own origin.
  for (int i = 0; i < 2; ++i) {
    GameObject* wiper = Group(w, Numbered("Wiper", i), &cab->transform(), {i == 0 ? -0.3f : 0.3f, -0.2f, -0.55f});
    Piece(w, "Blade", &wiper->transform(), {0, 0.2f, 0}, MeshShape::Box, {0.04f, 0.4f, 0.02f}, looks.rubber);
    auto* swing = wiper->AddComponent<AutoRotation>();
    std::string error;
    if (!ApplyAutoRotationConfig(config, *swing, &error)) Debug::LogError("configuration: " + error);
  }

  GameObject* beacon = Piece(w, "Beacon", &cab->transform(), {0, 0.45f, 0}, MeshShape::Cylinder,
                             {0.2f, 0.2f, 0.2f}, looks.beacon);
  m->animRotation = AddAnimator(beacon, {"Spin"});

  for (int i = 0; i < 4; ++i) {
    const float x = i % 2 == 0 ? -1.35f : 1.35f;
    const float z = i < 2 ? -1.0f : 1.0f;
    GameObject* wheel = Piece(w, Numbered("Wheel", i), b, {x, -0.45f, z}, MeshShape::Cylinder, {0.6f, 0.3f, 0.6f},
                              looks.rubber);
    wheel->transform().SetLocalEulerAngles({0, 0, 90});  // axle across the tunnel
    m->animWheels.push_back(AddAnimator(wheel, {"Roll"}, 0));
  }

  // ---- drill -----------------------------------------------------------------
  GameObject* rotator = Piece(w, "DrillerRotator", b, {0, 0.9f, -1.55f}, MeshShape::Cylinder, {0.8f, 0.3f, 0.8f},
                              looks.steel);
  rotator->transform().SetLocalEulerAngles({90, 0, 0});
  m->animDrillerRotator = AddAnimator(rotator, {"Rotation"}, 0);
  for (int i = 0; i < 2; ++i) {
    GameObject* arm = Piece(w, Numbered("DrillerArm", i), b, {i == 0 ? -0.9f : 0.9f, 0.9f, -1.2f}, MeshShape::Box,
                            {0.2f, 0.2f, 1.2f}, looks.trim);
    m->animDrillerArms.push_back(AddAnimator(arm, {"Active", "Return"}));
  }

  // The carrier rides the drill path and never turns; the head on it spins.
  const Vector3 drillStart{0, 0.9f, kDrillStartOffset};
  m->drillSpline = Path(w, "DrillPath", b, {}, {drillStart, drillStart + Vector3{0, 0, -4}});
  GameObject* carrier = Group(w, "DrillCarrier", b, drillStart);
  out.drillCarrier = carrier;
  Follow(m->drillSpline.get(), carrier);

  // The head's own y axis runs along the tunnel, so spinning about it turns
  // the cutting face.
  GameObject* drill = Piece(w, "Drill", &carrier->transform(), {}, MeshShape::Cylinder, {3.2f, 0.5f, 3.2f},
                            looks.steel);
  drill->transform().SetLocalEulerAngles({90, 0, 0});
  contact::Join(AddSphere(drill, 0.3f, true), contact::Group::Drill);
  drill->AddComponent<DrillControl>();
  m->drillObject = drill;
  Transform* d = &drill->transform();
  for (int i = 0; i < 6; ++i) {
    const float a = static_cast<float>(i) * (2 * kPi / 6);
    Piece(w, Numbered("Bit", i), d, {1.1f * std::cos(a), -0.35f, 1.1f * std::sin(a)}, MeshShape::Box,
          {0.25f, 0.3f, 0.25f}, looks.trim);
  }
  Piece(w, "Tip", d, {0, -0.4f, 0}, MeshShape::Sphere, {0.4f, 0.4f, 0.4f}, looks.trim);
  GameObject* level1 = Piece(w, "DrillerLevel_1", d, {0, 0.1f, 0}, MeshShape::Cylinder, {3.6f, 0.15f, 3.6f},
                             looks.drillUpgrade);
  GameObject* level2 = Piece(w, "DrillerLevel_2", d, {0, -0.35f, 0}, MeshShape::Cylinder, {2.2f, 0.15f, 2.2f},
                             looks.drillUpgrade);
  GameObject* level3 = Piece(w, "DrillerLevel_3", d, {0, -0.55f, 0}, MeshShape::Sphere, {0.7f, 0.7f, 0.7f},
                             looks.drillUpgrade);
  for (GameObject* part : {level1, level2, level3}) part->SetActive(false);
  m->drillerLevel_1 = level1;
  m->drillerLevel_2 = level2;
  m->drillerLevel_3 = level3;

  // The camera path rides with the body, so the camera keeps its distance
  // from the machine while the drill runs ahead and the body catches up (on
  // the drill carrier the view closed in on the machine's back at every
  // layer's end). Its near end still leaves room behind the machine; the one
  // path move at the first extension pulls the view back, far enough to see
  // the train's whole run behind the machine. It stays under the layers'
  // ceiling (y 2 in the world, the rocks under it from 1.7).
  out.cameraPath = Path(w, "CameraPath", b, {}, {{0, 1.95f, 4.3f}, {0, 2.15f, 7.3f}, {0, 2.25f, 10.3f}});

  // ---- builder unit ----------------------------------------------------------
  const Vector3 builderStart{0, 0.5f, -1.2f};
  m->builderSpline = Path(w, "BuilderPath", b, {}, {builderStart, builderStart + Vector3{0, 0, -4}});
  GameObject* builder = Piece(w, "BuilderUnit", b, builderStart, MeshShape::Box, {1.0f, 0.5f, 0.6f}, looks.paint);
  Follow(m->builderSpline.get(), builder);
  Transform* u = &builder->transform();
  m->tunnelConstructorPart = u;
  // The telescopic mast: the dig cycle takes 0.02 off its height per
  // advancing step (up to 100 steps a layer) and gives it back while driving.
  GameObject* mast = Piece(w, "TelescopicArm", u, {0, 0.25f, 0.2f}, MeshShape::Cylinder, {0.15f, 0.5f, 0.15f},
                           looks.steel);
  mast->transform().SetLocalScale({1, 2.6f, 1});
  m->builderArm = mast;

  // The build sweep runs each arm out from the wall (fraction 0) to its rest
  // by the unit (0.5) and back from the wall (1); at the turn the layer's
  // pieces appear where the arm is.
  for (int i = 0; i < 2; ++i) {
    const float side = i == 0 ? -1.0f : 1.0f;
    const Vector3 wall{side * 1.55f, -1.05f, -0.6f};
    const Vector3 rest{side * 0.7f, 0.3f, 0};
    SplinePath* path = Path(w, i == 0 ? "Arm1Path" : "Arm2Path", u, {}, {wall, rest, wall});
    GameObject* arm = Piece(w, i == 0 ? "BuilderArm1" : "BuilderArm2", u, wall, MeshShape::Box, {0.2f, 0.2f, 0.2f},
                            looks.steel);
    contact::Join(AddSphere(arm, 0.3f, true), contact::Group::Arm);
    arm->AddComponent<BuilderArm>();
    Follow(path, arm);
    (i == 0 ? m->arm1 : m->arm2) = path;
  }

  // ---- clean arms --------------------------------------------------------------
  // They sweep forward along the walls while a layer is dug and are pulled
  // back further while the machine drives.
  for (int i = 0; i < 2; ++i) {
    const float side = i == 0 ? -1.0f : 1.0f;
    const Vector3 from{side * 1.2f, -0.5f, -0.6f};
    SplinePath* path = Path(w, i == 0 ? "CleanArm1Path" : "CleanArm2Path", b, {}, {from, {side * 1.6f, -0.55f, -3.6f}});
    GameObject* arm = Piece(w, Numbered("CleanArm", i), b, from, MeshShape::Box, {0.3f, 0.15f, 0.5f}, looks.trim);
    contact::Join(AddSphere(arm, 0.3f, true), contact::Group::Arm);
    arm->AddComponent<CleanArm>();
    Follow(path, arm);
    (i == 0 ? m->cleanArm1 : m->cleanArm2) = path;
    (i == 0 ? m->animArm_1 : m->animArm_2) = AddAnimator(arm, {"Sweep"}, 0);
  }

  // ---- build contact -----------------------------------------------------------
  GameObject* contact = Group(w, "BuildContact", b, {0, -0.5f, kBuildContactOffset});
  contact::Join(AddBox(contact, {0.4f, 0.4f, 0.4f}, true), contact::Group::BuildContact);
  auto* build = contact->AddComponent<Build>();
  build->arm1 = m->arm1;
  build->arm2 = m->arm2;

  // ---- refinery ------------------------------------------------------------------
  GameObject* refinery = Piece(w, "Refinery", b, {0, 0.8f, 1.1f}, MeshShape::Box, {1.8f, 0.6f, 0.8f}, looks.trim);
  m->refinerObject = refinery;
  m->animRefiner = AddAnimator(refinery, {"Work"});
  GameObject* dirt = Group(w, "RefineDirt", b, {0, 1.2f, 1.1f});
  m->refineDirt = dirt->AddComponent<ParticleSystem>();
  m->refinerSpline = Path(w, "RefinerPath", b, {},
                          {{0, 1.2f, 0.75f}, {0.75f, 1.2f, 1.1f}, {0, 1.2f, 1.45f}, {-0.75f, 1.2f, 1.1f}}, true);
  GameObject* debris = Group(w, "RefinerDebris", b, {0, 1.2f, 0.75f});
  for (int i = 0; i < 3; ++i)
    Piece(w, Numbered("Debris", i), &debris->transform(), {}, MeshShape::Sphere, {0.18f, 0.18f, 0.18f}, looks.ore);
  m->refinerDebris = debris;

  // Shovels dump over the refinery (fraction 0) and scoop by the drill (1).
  for (int i = 0; i < 2; ++i) {
    const float side = i == 0 ? -1.0f : 1.0f;
    const Vector3 dump{side * 0.5f, 1.3f, 1.1f};
    SplinePath* path = Path(w, i == 0 ? "Shovel1Path" : "Shovel2Path", b, {},
                            {dump, {side * 1.1f, 0.6f, 0}, {side * 1.2f, -0.3f, -1.2f}});
    GameObject* shovel = Piece(w, Numbered("Shovel", i), b, dump, MeshShape::Box, {0.35f, 0.15f, 0.35f}, looks.steel);
    Follow(path, shovel);
    GameObject* rock = Piece(w, "Rock", &shovel->transform(), {0, 0.15f, 0}, MeshShape::Sphere, {0.22f, 0.22f, 0.22f},
                             looks.rock);
    rock->SetActive(false);
    (i == 0 ? m->splineShovel_1 : m->splineShovel_2) = path;
    (i == 0 ? m->animShovel_1 : m->animShovel_2) = AddAnimator(shovel, {"Scoop"}, 0);
    (i == 0 ? m->rock1 : m->rock2) = rock;
  }

  // ---- parts that come with the upgrades -------------------------------------
  GameObject* parts = Group(w, "Parts", b);
  m->partsGroup = &parts->transform();
  Transform* p = &parts->transform();
  m->builder_Machines = OffPair(w, "BuilderMachine", p, {1.5f, 0.2f, -0.4f}, {0.4f, 0.6f, 0.9f}, looks.upgrade);
  m->wallArms = OffPair(w, "WallArm", p, {1.45f, 0.9f, -1.6f}, {0.15f, 0.15f, 1.6f}, looks.upgrade);
  m->builder_Arms = OffPair(w, "BuilderArmPart", p, {0.75f, -0.1f, -2.0f}, {0.2f, 0.7f, 0.2f}, looks.upgrade);

  GameObject* props = Group(w, "PropsHolder", b, {0, 0.65f, 1.75f});
  m->propsHolder = props;
  Piece(w, Numbered("Crate", 0), &props->transform(), {-0.55f, 0, 0}, MeshShape::Box, {0.4f, 0.3f, 0.3f}, looks.crate);
  Piece(w, Numbered("Crate", 1), &props->transform(), {0.55f, 0, 0}, MeshShape::Box, {0.4f, 0.3f, 0.3f}, looks.crate);

  // ---- pop-ups above the machine ---------------------------------------------------
  GameObject* coins = Group(w, "ShowCoins", b, {0, 2.0f, 0});
  GameObject* coin = Piece(w, "Coin", &coins->transform(), {}, MeshShape::Cylinder, {0.5f, 0.08f, 0.5f}, looks.coin);
  coin->transform().SetLocalEulerAngles({90, 0, 0});
  auto* value = Group(w, "TextValue", &coins->transform(), {0, 0.45f, 0})->AddComponent<TextMesh>();
  value->color = {1.0f, 0.9f, 0.3f, 1};
  value->characterSize = 0.4f;
  coins->SetActive(false);
  out.showCoins = coins;

  out.rewardText = Group(w, "RewardText", b, {0, 2.6f, 0})->AddComponent<TextMesh>();
  out.rewardText->color = {0.4f, 1.0f, 0.5f, 1};
  out.rewardText->characterSize = 0.35f;

  // ---- the train, on the rails behind the machine, off until refine level 7 ----------
  out.trainPath = Path(w, "TrainPath", b, {}, {{0, -0.45f, 2.4f}, {0, -0.45f, 9.5f}});
  GameObject* train = Group(w, "Train", b, {0, -0.45f, 9.5f});
  for (int i = 0; i < 3; ++i)
    Piece(w, Numbered("Wagon", i), &train->transform(), {0, 0, 0.9f * static_cast<float>(i)}, MeshShape::Box,
          {0.8f, 0.5f, 0.8f}, i == 0 ? looks.train : looks.trim);
  train->SetActive(false);
  out.trainPath->gameObject()->SetActive(false);
  out.train = &train->transform();

  std::string error;
  if (!ApplyMachineManagerConfig(config, *m, &error)) Debug::LogError("configuration: " + error);
  return out;
}

}  // namespace borer
