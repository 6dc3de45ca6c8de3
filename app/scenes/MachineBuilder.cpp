#include "app/scenes/MachineBuilder.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "app/config/GameConfig.h"
#include "app/scenes/SceneKit.h"
#include "game/machine/AutoRotation.h"
#include "game/machine/Build.h"
#include "game/machine/BuilderArm.h"
#include "game/machine/CleanArm.h"
#include "game/machine/ContactGroups.h"
#include "game/machine/DrillControl.h"
#include "game/machine/MachineManager.h"
#include "platform/Log.h"
#include "platform/Physics.h"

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

// The machine, built part by part in a fixed order: the order objects are
// created in is the order physics meets them, so it is part of the game.
class MachineAssembly {
 public:
  MachineAssembly(World& w, const Config& config) : w_(w), config_(config) {
    GameObject* root = w.CreateObject("Machine");
    m_ = root->AddComponent<MachineManager>();
    out_.manager = m_;
    r_ = &root->transform();
  }

  void Body(float firstLayerZ);
  void Cab();
  void Wheels();
  void DrillArms();
  void Drill();
  void CameraPath();
  void BuilderUnit();
  void CleanArms();
  void BuildContact();
  void Refinery();
  void Shovels();
  void UpgradeParts();
  void PopUps();
  void Train();

  MachineParts Finish() {
    std::string error;
    if (!ApplyMachineManagerConfig(config_, *m_, &error)) Debug::LogError("configuration: " + error);
    return out_;
  }

 private:
  World& w_;
  const Config& config_;
  const MachineLooks looks_;
  MachineParts out_;
  MachineManager* m_ = nullptr;
  Transform* r_ = nullptr;  // the machine's root
  Transform* b_ = nullptr;  // the body, once built
};

// ---- body on the main path -------------------------------------------------
void MachineAssembly::Body(float firstLayerZ) {
  // The path spans one layer; it moves 4 units along −z after every layer
  // and the body goes back to its start, so the body moves on smoothly. The
  // body is not a child of the path, which would carry it along at the jump.
  const Vector3 bodyStart{0, kBodyHeight, firstLayerZ + kBodyAheadOfLayer};
  m_->mainSpline = Path(w_, "MainPath", r_, bodyStart, {{0, 0, 0}, {0, 0, -4}});
  GameObject* body = Group(w_, "Body", r_, bodyStart);
  out_.body = body;
  b_ = &body->transform();
  // The contact volumes under the body move with it.
  body->AddComponent<Rigidbody>();  // kinematic: follows the transform
  Follow(m_->mainSpline.get(), body);
}

void MachineAssembly::Cab() {
  Piece(w_, "Hull", b_, {0, 0, 0}, MeshShape::Box, {2.6f, 1.0f, 3.0f}, looks_.paint);
  Piece(w_, "Skirt", b_, {0, -0.45f, 0}, MeshShape::Box, {2.7f, 0.15f, 3.1f}, looks_.trim);
  GameObject* cab = Piece(w_, "Cab", b_, {0, 0.85f, 0.1f}, MeshShape::Box, {1.4f, 0.7f, 1.0f}, looks_.trim);
  Piece(w_, "Windshield", &cab->transform(), {0, 0, -0.52f}, MeshShape::Box, {1.2f, 0.45f, 0.04f}, looks_.glass);

  // Wipers swing on the windshield; each pivots at its own origin.
  for (int i = 0; i < 2; ++i) {
    GameObject* wiper = Group(w_, Numbered("Wiper", i), &cab->transform(), {i == 0 ? -0.3f : 0.3f, -0.2f, -0.55f});
    Piece(w_, "Blade", &wiper->transform(), {0, 0.2f, 0}, MeshShape::Box, {0.04f, 0.4f, 0.02f}, looks_.rubber);
    auto* swing = wiper->AddComponent<AutoRotation>();
    std::string error;
    if (!ApplyAutoRotationConfig(config_, *swing, &error)) Debug::LogError("configuration: " + error);
  }

  GameObject* beacon = Piece(w_, "Beacon", &cab->transform(), {0, 0.45f, 0}, MeshShape::Cylinder,
                             {0.2f, 0.2f, 0.2f}, looks_.beacon);
  m_->animRotation = AddAnimator(beacon, {"Spin"});
}

void MachineAssembly::Wheels() {
  for (int i = 0; i < 4; ++i) {
    const float x = i % 2 == 0 ? -1.35f : 1.35f;
    const float z = i < 2 ? -1.0f : 1.0f;
    GameObject* wheel = Piece(w_, Numbered("Wheel", i), b_, {x, -0.45f, z}, MeshShape::Cylinder,
                              {0.6f, 0.3f, 0.6f}, looks_.rubber);
    wheel->transform().SetLocalEulerAngles({0, 0, 90});  // axle across the tunnel
    m_->animWheels.push_back(AddAnimator(wheel, {"Roll"}, 0));
  }
}

// ---- drill -----------------------------------------------------------------
void MachineAssembly::DrillArms() {
  GameObject* rotator = Piece(w_, "DrillerRotator", b_, {0, 0.9f, -1.55f}, MeshShape::Cylinder,
                              {0.8f, 0.3f, 0.8f}, looks_.steel);
  rotator->transform().SetLocalEulerAngles({90, 0, 0});
  m_->animDrillerRotator = AddAnimator(rotator, {"Rotation"}, 0);
  for (int i = 0; i < 2; ++i) {
    GameObject* arm = Piece(w_, Numbered("DrillerArm", i), b_, {i == 0 ? -0.9f : 0.9f, 0.9f, -1.2f},
                            MeshShape::Box, {0.2f, 0.2f, 1.2f}, looks_.trim);
    m_->animDrillerArms.push_back(AddAnimator(arm, {"Active", "Return"}));
  }
}

void MachineAssembly::Drill() {
  // The carrier rides the drill path and never turns; the head on it spins.
  const Vector3 drillStart{0, 0.9f, kDrillStartOffset};
  m_->drillSpline = Path(w_, "DrillPath", b_, {}, {drillStart, drillStart + Vector3{0, 0, -4}});
  GameObject* carrier = Group(w_, "DrillCarrier", b_, drillStart);
  out_.drillCarrier = carrier;
  Follow(m_->drillSpline.get(), carrier);

  // The head's own y axis runs along the tunnel, so spinning about it turns
  // the cutting face.
  GameObject* drill = Piece(w_, "Drill", &carrier->transform(), {}, MeshShape::Cylinder, {3.2f, 0.5f, 3.2f},
                            looks_.steel);
  drill->transform().SetLocalEulerAngles({90, 0, 0});
  contact::Join(AddSphere(drill, 0.3f, true), contact::Group::Drill);
  drill->AddComponent<DrillControl>();
  m_->drillObject = drill;
  Transform* d = &drill->transform();
  for (int i = 0; i < 6; ++i) {
    const float a = static_cast<float>(i) * (2 * kPi / 6);
    Piece(w_, Numbered("Bit", i), d, {1.1f * std::cos(a), -0.35f, 1.1f * std::sin(a)}, MeshShape::Box,
          {0.25f, 0.3f, 0.25f}, looks_.trim);
  }
  Piece(w_, "Tip", d, {0, -0.4f, 0}, MeshShape::Sphere, {0.4f, 0.4f, 0.4f}, looks_.trim);
  GameObject* level1 = Piece(w_, "DrillerLevel_1", d, {0, 0.1f, 0}, MeshShape::Cylinder, {3.6f, 0.15f, 3.6f},
                             looks_.drillUpgrade);
  GameObject* level2 = Piece(w_, "DrillerLevel_2", d, {0, -0.35f, 0}, MeshShape::Cylinder, {2.2f, 0.15f, 2.2f},
                             looks_.drillUpgrade);
  GameObject* level3 = Piece(w_, "DrillerLevel_3", d, {0, -0.55f, 0}, MeshShape::Sphere, {0.7f, 0.7f, 0.7f},
                             looks_.drillUpgrade);
  for (GameObject* part : {level1, level2, level3}) part->SetActive(false);
  m_->drillerLevel_1 = level1;
  m_->drillerLevel_2 = level2;
  m_->drillerLevel_3 = level3;
}

void MachineAssembly::CameraPath() {
  // The camera path rides with the body, so the camera keeps its distance
  // from the machine while the drill runs ahead and the body catches up (on
  // the drill carrier the view closed in on the machine's back at every
  // layer's end). Its near end still leaves room behind the machine; the one
  // path move at the first extension pulls the view back, far enough to see
  // the train's whole run behind the machine. It stays under the layers'
  // ceiling (y 2 in the world, the rocks under it from 1.7).
  out_.cameraPath = Path(w_, "CameraPath", b_, {}, {{0, 1.95f, 4.3f}, {0, 2.15f, 7.3f}, {0, 2.25f, 10.3f}});
}

// ---- builder unit ----------------------------------------------------------
void MachineAssembly::BuilderUnit() {
  const Vector3 builderStart{0, 0.5f, -1.2f};
  m_->builderSpline = Path(w_, "BuilderPath", b_, {}, {builderStart, builderStart + Vector3{0, 0, -4}});
  GameObject* builder = Piece(w_, "BuilderUnit", b_, builderStart, MeshShape::Box, {1.0f, 0.5f, 0.6f}, looks_.paint);
  Follow(m_->builderSpline.get(), builder);
  Transform* u = &builder->transform();
  m_->tunnelConstructorPart = u;
  // The telescopic mast: the dig cycle takes 0.02 off its height per
  // advancing step (up to 100 steps a layer) and gives it back while driving.
  GameObject* mast = Piece(w_, "TelescopicArm", u, {0, 0.25f, 0.2f}, MeshShape::Cylinder, {0.15f, 0.5f, 0.15f},
                           looks_.steel);
  mast->transform().SetLocalScale({1, 2.6f, 1});
  m_->builderArm = mast;

  // The build sweep runs each arm out from the wall (fraction 0) to its rest
  // by the unit (0.5) and back from the wall (1); at the turn the layer's
  // pieces appear where the arm is.
  for (int i = 0; i < 2; ++i) {
    const float side = i == 0 ? -1.0f : 1.0f;
    const Vector3 wall{side * 1.55f, -1.05f, -0.6f};
    const Vector3 rest{side * 0.7f, 0.3f, 0};
    SplinePath* path = Path(w_, i == 0 ? "Arm1Path" : "Arm2Path", u, {}, {wall, rest, wall});
    GameObject* arm = Piece(w_, i == 0 ? "BuilderArm1" : "BuilderArm2", u, wall, MeshShape::Box,
                            {0.2f, 0.2f, 0.2f}, looks_.steel);
    contact::Join(AddSphere(arm, 0.3f, true), contact::Group::Arm);
    arm->AddComponent<BuilderArm>();
    Follow(path, arm);
    (i == 0 ? m_->arm1 : m_->arm2) = path;
  }
}

// ---- clean arms --------------------------------------------------------------
void MachineAssembly::CleanArms() {
  // They sweep forward along the walls while a layer is dug and are pulled
  // back further while the machine drives.
  for (int i = 0; i < 2; ++i) {
    const float side = i == 0 ? -1.0f : 1.0f;
    const Vector3 from{side * 1.2f, -0.5f, -0.6f};
    SplinePath* path =
        Path(w_, i == 0 ? "CleanArm1Path" : "CleanArm2Path", b_, {}, {from, {side * 1.6f, -0.55f, -3.6f}});
    GameObject* arm = Piece(w_, Numbered("CleanArm", i), b_, from, MeshShape::Box, {0.3f, 0.15f, 0.5f}, looks_.trim);
    contact::Join(AddSphere(arm, 0.3f, true), contact::Group::Arm);
    arm->AddComponent<CleanArm>();
    Follow(path, arm);
    (i == 0 ? m_->cleanArm1 : m_->cleanArm2) = path;
    (i == 0 ? m_->animArm_1 : m_->animArm_2) = AddAnimator(arm, {"Sweep"}, 0);
  }
}

// ---- build contact -----------------------------------------------------------
void MachineAssembly::BuildContact() {
  GameObject* contact = Group(w_, "BuildContact", b_, {0, -0.5f, kBuildContactOffset});
  contact::Join(AddBox(contact, {0.4f, 0.4f, 0.4f}, true), contact::Group::BuildContact);
  auto* build = contact->AddComponent<Build>();
  build->arm1 = m_->arm1;
  build->arm2 = m_->arm2;
}

// ---- refinery ------------------------------------------------------------------
void MachineAssembly::Refinery() {
  GameObject* refinery = Piece(w_, "Refinery", b_, {0, 0.8f, 1.1f}, MeshShape::Box, {1.8f, 0.6f, 0.8f}, looks_.trim);
  m_->refinerObject = refinery;
  m_->animRefiner = AddAnimator(refinery, {"Work"});
  GameObject* dirt = Group(w_, "RefineDirt", b_, {0, 1.2f, 1.1f});
  m_->refineDirt = dirt->AddComponent<ParticleSystem>();
  m_->refinerSpline = Path(w_, "RefinerPath", b_, {},
                           {{0, 1.2f, 0.75f}, {0.75f, 1.2f, 1.1f}, {0, 1.2f, 1.45f}, {-0.75f, 1.2f, 1.1f}}, true);
  GameObject* debris = Group(w_, "RefinerDebris", b_, {0, 1.2f, 0.75f});
  for (int i = 0; i < 3; ++i)
    Piece(w_, Numbered("Debris", i), &debris->transform(), {}, MeshShape::Sphere, {0.18f, 0.18f, 0.18f}, looks_.ore);
  m_->refinerDebris = debris;
}

void MachineAssembly::Shovels() {
  // Shovels dump over the refinery (fraction 0) and scoop by the drill (1).
  for (int i = 0; i < 2; ++i) {
    const float side = i == 0 ? -1.0f : 1.0f;
    const Vector3 dump{side * 0.5f, 1.3f, 1.1f};
    SplinePath* path = Path(w_, i == 0 ? "Shovel1Path" : "Shovel2Path", b_, {},
                            {dump, {side * 1.1f, 0.6f, 0}, {side * 1.2f, -0.3f, -1.2f}});
    GameObject* shovel =
        Piece(w_, Numbered("Shovel", i), b_, dump, MeshShape::Box, {0.35f, 0.15f, 0.35f}, looks_.steel);
    Follow(path, shovel);
    GameObject* rock = Piece(w_, "Rock", &shovel->transform(), {0, 0.15f, 0}, MeshShape::Sphere,
                             {0.22f, 0.22f, 0.22f}, looks_.rock);
    rock->SetActive(false);
    (i == 0 ? m_->splineShovel_1 : m_->splineShovel_2) = path;
    (i == 0 ? m_->animShovel_1 : m_->animShovel_2) = AddAnimator(shovel, {"Scoop"}, 0);
    (i == 0 ? m_->rock1 : m_->rock2) = rock;
  }
}

// ---- parts that come with the upgrades -------------------------------------
void MachineAssembly::UpgradeParts() {
  GameObject* parts = Group(w_, "Parts", b_);
  m_->partsGroup = &parts->transform();
  Transform* p = &parts->transform();
  m_->builder_Machines = OffPair(w_, "BuilderMachine", p, {1.5f, 0.2f, -0.4f}, {0.4f, 0.6f, 0.9f}, looks_.upgrade);
  m_->wallArms = OffPair(w_, "WallArm", p, {1.45f, 0.9f, -1.6f}, {0.15f, 0.15f, 1.6f}, looks_.upgrade);
  m_->builder_Arms = OffPair(w_, "BuilderArmPart", p, {0.75f, -0.1f, -2.0f}, {0.2f, 0.7f, 0.2f}, looks_.upgrade);

  GameObject* props = Group(w_, "PropsHolder", b_, {0, 0.65f, 1.75f});
  m_->propsHolder = props;
  Piece(w_, Numbered("Crate", 0), &props->transform(), {-0.55f, 0, 0}, MeshShape::Box, {0.4f, 0.3f, 0.3f},
        looks_.crate);
  Piece(w_, Numbered("Crate", 1), &props->transform(), {0.55f, 0, 0}, MeshShape::Box, {0.4f, 0.3f, 0.3f},
        looks_.crate);
}

// ---- pop-ups above the machine ---------------------------------------------------
void MachineAssembly::PopUps() {
  GameObject* coins = Group(w_, "ShowCoins", b_, {0, 2.0f, 0});
  GameObject* coin =
      Piece(w_, "Coin", &coins->transform(), {}, MeshShape::Cylinder, {0.5f, 0.08f, 0.5f}, looks_.coin);
  coin->transform().SetLocalEulerAngles({90, 0, 0});
  auto* value = Group(w_, "TextValue", &coins->transform(), {0, 0.45f, 0})->AddComponent<TextMesh>();
  value->color = {1.0f, 0.9f, 0.3f, 1};
  value->characterSize = 0.4f;
  coins->SetActive(false);
  out_.showCoins = coins;

  out_.rewardText = Group(w_, "RewardText", b_, {0, 2.6f, 0})->AddComponent<TextMesh>();
  out_.rewardText->color = {0.4f, 1.0f, 0.5f, 1};
  out_.rewardText->characterSize = 0.35f;
}

// ---- the train, on the rails behind the machine, off until refine level 7 ----------
void MachineAssembly::Train() {
  out_.trainPath = Path(w_, "TrainPath", b_, {}, {{0, -0.45f, 2.4f}, {0, -0.45f, 9.5f}});
  GameObject* train = Group(w_, "Train", b_, {0, -0.45f, 9.5f});
  for (int i = 0; i < 3; ++i)
    Piece(w_, Numbered("Wagon", i), &train->transform(), {0, 0, 0.9f * static_cast<float>(i)}, MeshShape::Box,
          {0.8f, 0.5f, 0.8f}, i == 0 ? looks_.train : looks_.trim);
  train->SetActive(false);
  out_.trainPath->gameObject()->SetActive(false);
  out_.train = &train->transform();
}

}  // namespace

MachineParts BuildMachine(World& w, const Config& config, float firstLayerZ) {
  MachineAssembly machine(w, config);
  machine.Body(firstLayerZ);
  machine.Cab();
  machine.Wheels();
  machine.DrillArms();
  machine.Drill();
  machine.CameraPath();
  machine.BuilderUnit();
  machine.CleanArms();
  machine.BuildContact();
  machine.Refinery();
  machine.Shovels();
  machine.UpgradeParts();
  machine.PopUps();
  machine.Train();
  return machine.Finish();
}

}  // namespace borer
