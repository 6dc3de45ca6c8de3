// The game scene (build index 1): the tunnel's entrance and its row of
// layers, the machine, the HUD with the level component and the developer
// console, "GM" wired to all of it, the camera, and the catch volume under
// the tunnel. Built inside the loader's build scope, so every reference and
// configured value is in place before any component code runs.
//
// Index
//   GameSceneClock           frames since the scene started (for the summary)
//   tunnel entrance          construction layer and the three start layers
//   RegisterGameContent      layer template and sprites
//   BuildGameScene           the assembly
//   AddGameSummary           the runner's game sections
#include <memory>
#include <string>

#include "app/config/GameConfig.h"
#include "app/scenes/Headless.h"
#include "app/scenes/HudBuilder.h"
#include "app/scenes/LayerTemplate.h"
#include "app/scenes/MachineBuilder.h"
#include "app/scenes/Program.h"
#include "app/scenes/SceneKit.h"
#include "game/economy/CanvasManager.h"
#include "game/economy/GameManager.h"
#include "game/economy/Level.h"
#include "game/economy/PinchZoom.h"
#include "game/machine/ContactGroups.h"
#include "game/machine/DestroyOnCollision.h"
#include "game/machine/MachineManager.h"
#include "game/machine/TunnelLayer.h"
#include "platform/Log.h"
#include "platform/Ui.h"

namespace borer {

using namespace platform;
using kit::AddBox;
using kit::Group;
using kit::MakeMaterial;
using kit::Numbered;
using kit::Piece;

namespace {

// The first layer anchor: the row starts 4 units further along −z.
constexpr float kAnchorZ = 0.0f;
constexpr float kFirstLayerZ = kAnchorZ - 4.0f;
// Where the camera starts on its path (0 near the dig face, 1 farthest).
constexpr float kCameraStartFraction = 0.3f;

/// Counts the frames since the game scene's first frame, for the summary.
class GameSceneClock : public Component {
 public:
  void Start() override { firstFrame_ = world().clock().frameCount; }
  /// Frames the scene has run, its first one included (0 before it started).
  int64_t frames() const { return firstFrame_ < 0 ? 0 : world().clock().frameCount - firstFrame_ + 1; }

 private:
  int64_t firstFrame_ = -1;
};

// ---- tunnel entrance ------------------------------------------------------------

struct EntranceLooks {
  std::shared_ptr<Material> skin = MakeMaterial("EntranceSkin", {0.55f, 0.42f, 0.3f});
  std::shared_ptr<Material> floor = MakeMaterial("EntranceFloor", {0.42f, 0.36f, 0.3f});
  std::shared_ptr<Material> platform = MakeMaterial("Platform", {0.6f, 0.6f, 0.62f});
  std::shared_ptr<Material> rail = MakeMaterial("Rail", {0.35f, 0.35f, 0.4f});
  std::shared_ptr<Material> wall = MakeMaterial("Wall", {0.75f, 0.72f, 0.65f});
  std::shared_ptr<Material> lamp = MakeMaterial("Lamp", {1.0f, 0.9f, 0.6f});
  std::shared_ptr<Material> scaffold = MakeMaterial("Scaffold", {0.9f, 0.55f, 0.1f});
  std::shared_ptr<Material> cone = MakeMaterial("Cone", {1.0f, 0.4f, 0.1f});
};

/// A finished stretch of tunnel behind the first dug layer, laid out in
/// world orientation (no tilt), 4 units long like a layer.
GameObject* BuildStartLayer(World& w, const std::string& name, Transform* row, float z, const EntranceLooks& looks) {
  GameObject* root = Group(w, name, row, {0, 0, z});
  Transform* r = &root->transform();
  GameObject* arc = Piece(w, "Arc", r, {0, 0.5f, 0}, MeshShape::Cylinder, {4.6f, 4.0f, 4.6f}, looks.skin);
  arc->transform().SetLocalEulerAngles({90, 0, 0});  // axis along the tunnel
  // Solid, so pieces released nearby come to rest on it.
  GameObject* floor = Piece(w, "Floor", r, {0, -1.6f, 0}, MeshShape::Box, {4.2f, 0.2f, 4.0f}, looks.floor);
  contact::Join(AddBox(floor, {4.2f, 0.2f, 4.0f}, false), contact::Group::Floor);
  Piece(w, "Platform", r, {0, -1.4f, 0}, MeshShape::Box, {3.0f, 0.2f, 4.0f}, looks.platform);
  for (int i = 0; i < 2; ++i) {
    const float side = i == 0 ? -1.0f : 1.0f;
    // Tops a little below 0.3 over the floor, where a loose piece's top can lie.
    Piece(w, Numbered("Rail", i), r, {side * 0.5f, -1.29f, 0}, MeshShape::Box, {0.1f, 0.1f, 4.0f}, looks.rail);
    Piece(w, Numbered("Wall", i), r, {side * 1.95f, 0.2f, 0}, MeshShape::Box, {0.15f, 3.2f, 4.0f}, looks.wall);
  }
  Piece(w, "Lamp", r, {0, 2.3f, 0}, MeshShape::Sphere, {0.25f, 0.25f, 0.25f}, looks.lamp);
  return root;
}

/// Scaffolding and cones at the mouth of the first layer; switched off the
/// first time the tunnel is extended.
GameObject* BuildConstructionLayer(World& w, Transform* row, const EntranceLooks& looks) {
  GameObject* root = Group(w, "ConstructionLayer", row, {0, 0, kFirstLayerZ + 2.4f});
  Transform* r = &root->transform();
  for (int i = 0; i < 4; ++i) {
    const float x = i % 2 == 0 ? -1.85f : 1.85f;
    const float z = i < 2 ? 0.0f : 1.2f;
    Piece(w, Numbered("Post", i), r, {x, 0.2f, z}, MeshShape::Box, {0.15f, 3.4f, 0.15f}, looks.scaffold);
  }
  for (int i = 0; i < 2; ++i)
    Piece(w, Numbered("Beam", i), r, {0, 1.95f, 1.2f * static_cast<float>(i)}, MeshShape::Box, {3.85f, 0.15f, 0.15f},
          looks.scaffold);
  for (int i = 0; i < 4; ++i) {
    const float x = i % 2 == 0 ? -1.8f : 1.8f;
    Piece(w, Numbered("Cone", i), r, {x, -1.27f, 0.6f + 1.2f * static_cast<float>(i / 2)}, MeshShape::Cylinder,
          {0.3f, 0.45f, 0.3f}, looks.cone);
  }
  // A site board by the wall, clear of the machine and the camera.
  Piece(w, "Sign", r, {-1.55f, -0.9f, 1.8f}, MeshShape::Box, {0.6f, 0.4f, 0.05f}, looks.lamp);
  return root;
}

}  // namespace

// ---- content ----------------------------------------------------------------------

void RegisterGameContent(World& world, const Config&) {
  RegisterLayerTemplate(world.resources());
  RegisterHudSprites(world);
}

// ---- the scene ----------------------------------------------------------------------

void BuildGameScene(World& world, const Config& config) {
  // "_Layers": the construction layer and three finished start layers come
  // first, so the first laid-out layer is numbered 1; the last start layer
  // anchors the row.
  const EntranceLooks entrance;
  GameObject* layersRoot = world.CreateObject("_Layers");
  Transform* row = &layersRoot->transform();
  GameObject* construction = BuildConstructionLayer(world, row, entrance);
  std::vector<Ref<GameObject>> startLayers;
  for (int i = 0; i < 3; ++i)
    startLayers.push_back(BuildStartLayer(world, Numbered("StartLayer", i), row,
                                          kAnchorZ + 8.0f - 4.0f * static_cast<float>(i), entrance));

  GameObject* gmObject = world.CreateObject("GM");
  auto* gm = gmObject->AddComponent<GameManager>();

  MachineParts machine = BuildMachine(world, config, kFirstLayerZ);
  BuildHud(world, config, gm, machine.cameraPath, machine.rewardText);

  gm->machine = machine.manager->gameObject();
  gm->constructionLayer = construction;
  gm->firstLayerMould = startLayers.back();
  gm->layerMould = world.resources().LoadTemplate(kLayerTemplatePath);
  gm->startLayers = startLayers;
  gm->showCoins = machine.showCoins;
  gm->train = machine.train;
  gm->trainSpline = machine.trainPath;
  std::string error;
  if (!ApplyGameManagerConfig(config, *gm, &error)) Debug::LogError("configuration: " + error);

  // The main camera rides the HUD's camera path, looking down the tunnel.
  GameObject* cameraObject = world.CreateObject("Main Camera");
  auto* camera = cameraObject->AddComponent<Camera>();
  if (!ApplyCameraConfig(config, *camera, &error)) Debug::LogError("configuration: " + error);
  cameraObject->transform().SetRotation(Quaternion::LookRotation({0, -0.3f, -1}));
  auto* zoom = cameraObject->AddComponent<PinchZoom>();
  if (!ApplyPinchZoomConfig(config, *zoom, &error)) Debug::LogError("configuration: " + error);
  machine.cameraPath->AddFollower(&cameraObject->transform(), kCameraStartFraction);

  // Whatever falls out of the tunnel is caught below it and removed. It
  // moves on with the main path, a layer at a time.
  GameObject* catchVolume = Group(world, "CatchVolume", &machine.manager->mainSpline->transform(), {0, -4.5f, 0});
  contact::Join(AddBox(catchVolume, {14, 1, 80}, true), contact::Group::CatchVolume);
  catchVolume->AddComponent<DestroyOnCollision>();

  world.CreateObject("_GameClock")->AddComponent<GameSceneClock>();

  // Put every follower where its path holds it, so the first physics step
  // already sees the contact volumes in place (parents come before their
  // children in this walk).
  for (SplinePath* path : machine.manager->gameObject()->GetComponentsInChildren<SplinePath>(true))
    path->PlaceFollowers();
}

// ---- summary ------------------------------------------------------------------------

void AddGameSummary(World& world, Json& s) {
  GameObject* gmObject = world.Find("GM");
  GameManager* gm = gmObject ? gmObject->GetComponent<GameManager>() : nullptr;
  if (!gm) return;  // the game scene is not loaded

  s["money"] = gm->money;
  s["level"] = gm->level;
  s["curXP"] = gm->curXPValue();
  s["speedLevel"] = gm->speedLevel;
  s["refineLevel"] = gm->refineLevel;
  s["extractionLevel"] = gm->extractionLevel;
  s["layerValue"] = gm->layerValue;
  s["prices"] = {{"speed", gm->speedNextLvlCost},
                 {"refine", gm->refineNextLvlCost},
                 {"extraction", gm->extractionNextLvlCost}};
  MachineManager* machine = gm->Machine.get();
  s["layerCount"] = machine ? machine->layerCount : 0;
  s["layersToDug"] = gm->layersToDug;

  // Tunnel layers laid out so far and how many are still switched on.
  int total = 0, active = 0;
  if (GameObject* row = world.Find("_Layers")) {
    for (Transform* child : row->transform().children()) {
      if (!child->gameObject()->GetComponent<TunnelLayer>()) continue;
      ++total;
      if (child->gameObject()->activeSelf()) ++active;
    }
  }
  s["layers"] = {{"total", total}, {"active", active}};

  if (CanvasManager* ui = gm->UI.get()) {
    Json hud = Json::object();
    hud["money"] = ui->money ? ui->money->text : "";
    hud["level"] = ui->level ? ui->level->text : "";
    Json buttons = Json::object();
    const std::pair<const char*, GameObject*> upgrades[] = {
        {"speed", ui->button1.get()}, {"refine", ui->button2.get()}, {"extraction", ui->button3.get()}};
    for (const auto& upgrade : upgrades) {
      // Named copies: the lambda below captures `button`, which clang 14 refuses
      // for a structured binding.
      const char* name = upgrade.first;
      GameObject* button = upgrade.second;
      if (!button) continue;
      GameObject* const object = button;  // clang 14 cannot capture a structured binding
      auto text = [object](const char* child) -> std::string {
        Transform* t = object->transform().Find(child);
        Text* label = t ? t->gameObject()->GetComponent<Text>() : nullptr;
        return label ? label->text : "";
      };
      Button* control = button->GetComponent<Button>();
      buttons[name] = {{"level", text("Level")}, {"cost", text("Cost")},
                       {"interactable", control && control->interactable}};
    }
    hud["buttons"] = buttons;
    s["hud"] = hud;
  }

  if (Level* level = world.FindObjectOfType<Level>())
    s["levelComponent"] = {{"level", level->level}, {"currentExp", level->currentExp}};

  if (GameSceneClock* clock = world.FindObjectOfType<GameSceneClock>()) s["gameFrames"] = clock->frames();
}

}  // namespace borer
