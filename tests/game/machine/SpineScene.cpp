/*
 * Builds a small running world for the tests and lets them look up layers, step frames and check
 * which parts are on. The constructor registers the layer template and then runs Build inside a
 * build scope. Build makes the layer row first, then the HUD and the machine, and the manager
 * after them, because the manager is handed objects that must already exist. The caller's
 * configure function runs as the last step inside the scope. Once the scope has closed, the
 * constructor takes the machine's current layers from the row, and the lookup helpers find layers
 * by child index from then on.
 */
#include "tests/game/machine/SpineScene.h"

#include "app/scenes/LayerTemplate.h"

using namespace platform;

namespace spine_test {

namespace {

// The follower is optional: a null one leaves the path without followers, as the refiner and train
// paths need. The anchors are taken by value and moved in, so callers can pass a braced list.
SplinePath* Path(World& w, const std::string& name, Transform* parent, std::vector<Vector3> anchors,
                 GameObject* follower, bool loop = false) {
  GameObject* g = w.CreateObject(name, parent);
  auto* path = g->AddComponent<SplinePath>();
  path->anchors = std::move(anchors);
  path->loop = loop;
  if (follower) path->AddFollower(&follower->transform(), 0);
  return path;
}

Animator* Anim(World& w, const std::string& name, Transform* parent, std::vector<std::string> states = {}) {
  GameObject* g = w.CreateObject(name, parent);
  auto* a = g->AddComponent<Animator>();
  a->states = std::move(states);
  return a;
}

// Names count from 0, so n = 2 gives "WallArm 0" and "WallArm 1". Each part is switched off before
// it is handed out, so finding one active later means something switched it on. With n = 0 the
// list is empty, so callers that take element 0 must ask for at least 1.
std::vector<Ref<GameObject>> OffParts(World& w, const std::string& name, Transform* parent, int n) {
  std::vector<Ref<GameObject>> out;
  for (int i = 0; i < n; ++i) {
    GameObject* g = w.CreateObject(name + " " + std::to_string(i), parent);
    g->SetActive(false);
    out.push_back(g);
  }
  return out;
}

// Neither label is returned or stored, so code that needs one has to go through the button's
// children: Level at index 0, Cost at index 1.
GameObject* UpgradeButton(World& w, const std::string& name, Transform* parent) {
  GameObject* button = w.CreateObject(name, parent);
  button->AddComponent<Button>();
  w.CreateObject("Level", &button->transform())->AddComponent<Text>();
  w.CreateObject("Cost", &button->transform())->AddComponent<Text>();
  return button;
}

void BuildHud(SpineScene& s) {
  World& w = s.world;
  GameObject* canvas = w.CreateObject("Canvas");
  s.hud = canvas->AddComponent<CanvasManager>();
  Transform* c = &canvas->transform();
  s.hud->level = w.CreateObject("LevelText", c)->AddComponent<Text>();
  s.hud->levelBar = w.CreateObject("LevelBar", c)->AddComponent<Image>();
  s.hud->nextLevelBtn = w.CreateObject("NextLevel", c);
  s.hud->nextLevelBtn->SetActive(false);
  s.hud->curLevelInfo = w.CreateObject("CurLevelInfo", c);
  s.hud->money = w.CreateObject("MoneyText", c)->AddComponent<Text>();
  s.hud->button1 = UpgradeButton(w, "SpeedButton", c);
  s.hud->button2 = UpgradeButton(w, "RefineButton", c);
  s.hud->button3 = UpgradeButton(w, "ExtractionButton", c);
  GameObject* camera = w.CreateObject("Main Camera");
  camera->AddComponent<Camera>();
  s.hud->cameraSpline = Path(w, "CameraPath", nullptr, {{0, 6, 8}, {0, 8, 14}}, camera);
  s.hud->cameraMoveDuration = 0.5f;
  s.hud->cameraMoveSize = 0.1f;
}

// Objects are created before the paths that move them, since Path needs the follower at once.
// Almost everything hangs below the body, so moving the body along the main path carries the rest
// with it.
void BuildMachine(SpineScene& s) {
  World& w = s.world;
  GameObject* root = w.CreateObject("Machine");
  MachineManager* m = root->AddComponent<MachineManager>();
  s.machine = m;
  Transform* r = &root->transform();

  // The body follows the main path; everything else rides on it.
  s.body = w.CreateObject("Body", r);
  // With kAnchorZ at 20 this runs from z 22 to z 18, towards falling z, the same way the layer row
  // grows.
  m->mainSpline = Path(w, "MainPath", r, {{0, 0, kAnchorZ + 2}, {0, 0, kAnchorZ - 2}}, s.body);
  Transform* b = &s.body->transform();

  GameObject* builderUnit = w.CreateObject("BuilderUnit", b);
  m->builderSpline = Path(w, "BuilderPath", b, {{0, 0, -1}, {0, 0, -5}}, builderUnit);
  m->drillObject = w.CreateObject("Drill", b);
  m->drillSpline = Path(w, "DrillPath", b, {{0, 0, -2}, {0, 0, -6}}, m->drillObject.get());
  s.builderArm = w.CreateObject("BuilderArm", &builderUnit->transform());
  s.builderArm->transform().SetLocalScale({1, 2, 1});
  m->builderArm = s.builderArm;

  GameObject* clean1 = w.CreateObject("CleanArm1", b);
  GameObject* clean2 = w.CreateObject("CleanArm2", b);
  m->cleanArm1 = Path(w, "CleanArm1Path", b, {{-1, 0, -1}, {-1, 0, -3}}, clean1);
  m->cleanArm2 = Path(w, "CleanArm2Path", b, {{1, 0, -1}, {1, 0, -3}}, clean2);
  GameObject* arm1 = w.CreateObject("BuilderArm1", b);
  GameObject* arm2 = w.CreateObject("BuilderArm2", b);
  m->arm1 = Path(w, "Arm1Path", b, {{-1, 1, -2}, {-1.8f, 0, -3}}, arm1);
  m->arm2 = Path(w, "Arm2Path", b, {{1, 1, -2}, {1.8f, 0, -3}}, arm2);

  // Refinery.
  GameObject* shovel1 = w.CreateObject("Shovel1", b);
  GameObject* shovel2 = w.CreateObject("Shovel2", b);
  m->splineShovel_1 = Path(w, "Shovel1Path", b, {{-0.5f, 1, 1}, {-0.5f, 2, 2}}, shovel1);
  m->splineShovel_2 = Path(w, "Shovel2Path", b, {{0.5f, 1, 1}, {0.5f, 2, 2}}, shovel2);
  m->animShovel_1 = shovel1->AddComponent<Animator>();
  m->animShovel_2 = shovel2->AddComponent<Animator>();
  m->rock1 = w.CreateObject("Rock1", &shovel1->transform());
  m->rock2 = w.CreateObject("Rock2", &shovel2->transform());
  m->refineDirt = w.CreateObject("RefineDirt", b)->AddComponent<ParticleSystem>();
  m->refinerDebris = w.CreateObject("RefinerDebris", b);
  for (int i = 0; i < 3; ++i) w.CreateObject("Debris " + std::to_string(i), &m->refinerDebris->transform());
  // The one closed path in the scene: its four anchors lie around the point (0, 2, 3), each at
  // distance 1.
  m->refinerSpline = Path(w, "RefinerPath", b, {{0, 2, 2}, {1, 2, 3}, {0, 2, 4}, {-1, 2, 3}}, nullptr, true);

  // Animation controllers.
  m->animRotation = Anim(w, "Rotation", b);
  // The clean arms are also followers of their own paths, so path and animator act on the same
  // object, as with the shovels above.
  m->animArm_1 = clean1->AddComponent<Animator>();
  m->animArm_2 = clean2->AddComponent<Animator>();
  m->animRefiner = Anim(w, "Refiner", b);
  for (int i = 0; i < 4; ++i) m->animWheels.push_back(Anim(w, "Wheel " + std::to_string(i), b));
  for (int i = 0; i < 2; ++i)
    m->animDrillerArms.push_back(Anim(w, "DrillerArm " + std::to_string(i), b, {"Active", "Return"}));
  m->animDrillerRotator = Anim(w, "DrillerRotator", b, {"Rotation"});

  // Parts that appear with the levels.
  m->builder_Machines = OffParts(w, "BuilderMachine", b, 2);
  m->wallArms = OffParts(w, "WallArm", b, 2);
  m->builder_Arms = OffParts(w, "BuilderArmPart", b, 2);
  // Indexing the temporary list works because the element is assigned before the list is destroyed
  // at the end of the statement.
  m->drillerLevel_1 = OffParts(w, "DrillerLevel1", b, 1)[0];
  m->drillerLevel_2 = OffParts(w, "DrillerLevel2", b, 1)[0];
  m->drillerLevel_3 = OffParts(w, "DrillerLevel3", b, 1)[0];
}

}  // namespace

// The order matters: the store is swapped in before any object exists, and the template is
// registered before Build, which loads it by path.
SpineScene::SpineScene(const std::function<void(SpineScene&)>& configure, std::unique_ptr<PreferenceStore> store) {
  if (store) world.SetPreferences(std::move(store));
  RegisterLayerTemplate(world.resources());
  {
    // The inner block ends the scope before the lines below run. They need layer 0 of the row,
    // which is there only after the game code has laid it out.
    World::BuildScope scope(world);
    Build(configure);
  }
  // What the drill and build contacts would record first; tests that need
  // otherwise change it before the first frame.
  machine->curTunnelLayer = Tunnel(0);
  machine->curBuildLayer = Builder(0);
}

// The first four children of the row must be made here and in this order, because LayerObject
// skips exactly four.
void SpineScene::Build(const std::function<void(SpineScene&)>& configure) {
  layersRoot = world.CreateObject("_Layers");
  Transform* row = &layersRoot->transform();
  // Four older children: the construction layer and three start layers.
  constructionLayer = world.CreateObject("ConstructionLayer", row);
  constructionLayer->transform().SetPosition({0, 0, kAnchorZ + 12});
  for (int i = 0; i < 3; ++i) {
    GameObject* start = world.CreateObject("StartLayer " + std::to_string(i), row);
    // Gives z 28, 24 and 20 for i = 0, 1 and 2. The anchor variable is overwritten on each pass
    // and so ends on the last one, at kAnchorZ.
    start->transform().SetPosition({0, 0, kAnchorZ + 8 - 4.0f * static_cast<float>(i)});
    anchor = start;
  }

  BuildHud(*this);
  BuildMachine(*this);

  GameObject* gmObject = world.CreateObject("GM");
  gm = gmObject->AddComponent<GameManager>();
  gm->machine = machine->gameObject();
  gm->constructionLayer = constructionLayer;
  gm->firstLayerMould = anchor;
  gm->layerMould = world.resources().LoadTemplate(kLayerTemplatePath);
  gm->maxSpeedLevel = 10;
  gm->maxRefineLevel = 7;
  gm->maxExtractionLevel = 10;
  gm->minDigSize = 1.25f;
  gm->minSizeMultiply = 1.0f;
  gm->bonusValuePeerKm = 100;
  gm->layersToDug = 10;

  showCoins = world.CreateObject("ShowCoins");
  world.CreateObject("TextValue", &showCoins->transform())->AddComponent<TextMesh>();
  showCoins->SetActive(false);
  gm->showCoins = showCoins;

  train = world.CreateObject("Train");
  trainPath = Path(world, "TrainPath", nullptr, {{6, 0, 0}, {6, 0, -30}}, nullptr);
  // Train and path both start switched off, and the train tests read both flags to tell whether it
  // has started.
  train->SetActive(false);
  trainPath->gameObject()->SetActive(false);
  gm->train = &train->transform();
  gm->trainSpline = trainPath;

  // An empty function tests false, so the default argument skips this step. Everything is wired by
  // now, so a test may override any value set above.
  if (configure) configure(*this);
}

// Layer 0 is child 4. With 14 children, i = 9 gives the last child and i = 10 gives null. Pass 0
// or more: −1 would give child 3, the anchor.
GameObject* SpineScene::LayerObject(int i) const {
  Transform& row = layersRoot->transform();
  int index = 4 + i;
  return index < row.childCount() ? row.GetChild(index)->gameObject() : nullptr;
}

TunnelLayer* SpineScene::Tunnel(int i) const {
  GameObject* g = LayerObject(i);
  return g ? g->GetComponent<TunnelLayer>() : nullptr;
}

BuildLayer* SpineScene::Builder(int i) const {
  GameObject* g = LayerObject(i);
  return g ? g->GetComponent<BuildLayer>() : nullptr;
}

// The condition is checked before each step, so one that already holds costs no frame.
bool SpineScene::RunUntil(const std::function<bool()>& done, int limit) {
  for (int i = 0; i < limit; ++i) {
    if (done()) return true;
    world.Step(1.0f / 60.0f);
  }
  // Covers the state left by the last step, which the loop has not looked at yet. With a limit of
  // 0 this is the only check.
  return done();
}

// An empty reference counts as off but still gets an entry, so the result lines up with the input
// index by index.
std::vector<bool> ActiveFlags(const std::vector<Ref<GameObject>>& parts) {
  std::vector<bool> out;
  for (const auto& p : parts) out.push_back(p && p->activeSelf());
  return out;
}

// An empty list gives false, so a set that lost its parts cannot pass as switched on.
bool AllActive(const std::vector<Ref<GameObject>>& parts) {
  for (const auto& p : parts)
    if (!p || !p->activeSelf()) return false;
  return !parts.empty();
}

// Not the opposite of AllActive: with one of two parts on, both return false. Empty lists and
// empty references pass here.
bool NoneActive(const std::vector<Ref<GameObject>>& parts) {
  for (const auto& p : parts)
    if (p && p->activeSelf()) return false;
  return true;
}

}  // namespace spine_test
