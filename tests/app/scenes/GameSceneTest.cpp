// The game scene built in a world of its own: contact volumes, released
// pieces, bound controls, configured values and the summary sections.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "app/config/GameConfig.h"
#include "app/scenes/Headless.h"
#include "app/scenes/Program.h"
#include "game/economy/CanvasManager.h"
#include "game/economy/Console.h"
#include "game/economy/GameManager.h"
#include "game/economy/Level.h"
#include "game/economy/PinchZoom.h"
#include "game/machine/AutoRotation.h"
#include "game/machine/BuildLayer.h"
#include "game/machine/MachineManager.h"
#include "game/machine/TunnelLayer.h"
#include "platform/Log.h"
#include "platform/Physics.h"
#include "platform/Preferences.h"
#include "platform/Rendering.h"
#include "platform/Ui.h"
#include "tests/app/cli/AppTestSupport.h"
#include "tests/support/SceneDump.h"

using namespace platform;
using borer::Config;

namespace {

constexpr float kFrame = 1.0f / 60.0f;

class GameSceneTest : public ::testing::Test {
 protected:
  void Load(const Config& config) {
    config_ = config;
    world.SetLogSink(&log);
    borer::RegisterGameContent(world, config_);
    world.RegisterScene(borer::kGameScene, "Game", [this](World& w) { borer::BuildGameScene(w, config_); });
    world.LoadSceneNow(borer::kGameScene);
    GameObject* gmObject = world.Find("GM");
    ASSERT_NE(gmObject, nullptr);
    gm = gmObject->GetComponent<GameManager>();
    ASSERT_NE(gm, nullptr);
    machine = gm->Machine.get();
    ASSERT_NE(machine, nullptr) << "GM is linked to the machine when enabled";
    hud = gm->UI.get();
    ASSERT_NE(hud, nullptr) << "GM is linked to the HUD when enabled";
  }
  void Load() { Load(app_test::ShippedConfig()); }

  /// Tunnel layer n of the row, 1 being the first laid out ("_Layers" holds
  /// the construction layer and three start layers before it).
  GameObject* Layer(int n) const {
    Transform& row = world.Find("_Layers")->transform();
    const int index = 3 + n;
    return index < row.childCount() ? row.GetChild(index)->gameObject() : nullptr;
  }
  TunnelLayer* Tunnel(int n) const { return Layer(n) ? Layer(n)->GetComponent<TunnelLayer>() : nullptr; }
  BuildLayer* Builder(int n) const { return Layer(n) ? Layer(n)->GetComponent<BuildLayer>() : nullptr; }
  float BuilderFraction() const { return machine->builderSpline->firstFraction(); }

  GameObject* Ui(const std::string& path) const {
    Transform* t = hud->transform().Find(path);
    return t ? t->gameObject() : nullptr;
  }
  void Click(const std::string& path) {
    GameObject* g = Ui(path);
    ASSERT_NE(g, nullptr) << path;
    g->GetComponent<Button>()->Click();
  }

  /// Steps frames until `done` holds; false after `limit` frames.
  bool RunUntil(const std::function<bool()>& done, int limit) {
    for (int i = 0; i < limit; ++i) {
      if (done()) return true;
      world.Step(kFrame);
    }
    return done();
  }

  World world;
  CapturingLogSink log;
  Config config_;
  GameManager* gm = nullptr;
  MachineManager* machine = nullptr;
  CanvasManager* hud = nullptr;
};

// Every loose piece whose name holds `name` somewhere under `root`.
std::vector<Rigidbody*> Pieces(GameObject* root, const std::string& name) {
  std::vector<Rigidbody*> out;
  for (Rigidbody* body : root->GetComponentsInChildren<Rigidbody>(true))
    if (body->gameObject()->name.find(name) != std::string::npos) out.push_back(body);
  return out;
}

}  // namespace

TEST_F(GameSceneTest, ContactsRecordEachLayerBeforeTheCycleNeedsIt) {
  Load();
  ASSERT_NE(Tunnel(1), nullptr);
  world.Step(kFrame);  // the machine starts and makes its first drill step
  ASSERT_GT(BuilderFraction(), 0.0f);

  // Layer 1 is under the machine from the start: both contacts record it at
  // the scene's first physics step, ahead of the turn of the first sweep
  // (0.26 s after it starts), the only moment the sweep reads the layer.
  world.RunFrames(2, kFrame);
  EXPECT_EQ(machine->curTunnelLayer.get(), Tunnel(1));
  EXPECT_EQ(machine->curBuildLayer.get(), Builder(1));
  EXPECT_TRUE(log.Contains(LogKind::Info, "Has Layer"));

  for (int n = 1; n <= 3; ++n) {
    SCOPED_TRACE("layer " + std::to_string(n));
    if (n > 1) {
      // Cycle n makes its first drill step; its first sweep starts at the
      // end of the next frame. The build spot was met during the drive.
      ASSERT_TRUE(RunUntil([&] { return BuilderFraction() < 0.005f; }, 1000)) << "the drive is over";
      ASSERT_TRUE(RunUntil([&] { return BuilderFraction() > 0.005f; }, 10));
      EXPECT_EQ(machine->curBuildLayer.get(), Builder(n)) << "recorded before the layer's first sweep";
    }
    // Stage 3 ends at 0.45: the layer being drilled must be known by then.
    ASSERT_TRUE(RunUntil([&] { return BuilderFraction() >= 0.45f; }, 2000));
    EXPECT_EQ(machine->layerCount, n - 1);
    EXPECT_EQ(machine->curTunnelLayer.get(), Tunnel(n)) << "recorded before stage 4";
    EXPECT_EQ(machine->curBuildLayer.get(), Builder(n)) << "no later spot met while the layer is built";
    // At the end of stage 4 the recorded layer's rock face and label go off,
    // and the next layer's stay.
    ASSERT_TRUE(RunUntil([&] { return BuilderFraction() >= 0.66f; }, 400));
    EXPECT_FALSE(Tunnel(n)->fakeLayer->activeSelf());
    EXPECT_FALSE(Tunnel(n)->countText->gameObject()->activeSelf());
    EXPECT_TRUE(Tunnel(n + 1)->fakeLayer->activeSelf());
    EXPECT_EQ(machine->curTunnelLayer.get(), Tunnel(n));
    // By the time the layer is paid the sweeps have built all its pieces,
    // and none of the next layer's.
    ASSERT_TRUE(RunUntil([&] { return machine->layerCount == n; }, 2000));
    for (GameObject* parts : {Builder(n)->plataform.get(), Builder(n)->rails.get(), Builder(n)->wallsSide_1.get(),
                              Builder(n)->wallsSide_2.get()}) {
      for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(parts->transform().GetChild(i)->gameObject()->activeSelf()) << parts->name << " " << i;
    }
    EXPECT_FALSE(Builder(n + 1)->plataform->transform().GetChild(0)->gameObject()->activeSelf());
  }
}

TEST_F(GameSceneTest, ArmsAndRockFacesReleaseLoosePiecesAndTheCatchVolumeRemovesFallingOnes) {
  Load();
  // A crate dropped beside the tunnel falls into the catch volume below it.
  GameObject* crate = world.CreateObject("Crate");
  crate->transform().SetPosition({5, -2, -6});
  crate->AddComponent<BoxCollider>()->size = {0.4f, 0.4f, 0.4f};
  crate->AddComponent<Rigidbody>()->SetKinematic(false);
  const Ref<GameObject> crateRef(crate);

  ASSERT_TRUE(RunUntil([&] { return machine->layerCount == 2; }, 3000));
  world.RunFrames(120, kFrame);
  EXPECT_FALSE(crateRef) << "destroyed by the catch volume";

  for (int n = 1; n <= 2; ++n) {
    SCOPED_TRACE("layer " + std::to_string(n));
    const auto debris = Pieces(Layer(n), "Cylinder.087");
    const auto bridges = Pieces(Layer(n), "Bridge");
    ASSERT_FALSE(debris.empty());
    ASSERT_FALSE(bridges.empty());
    for (Rigidbody* body : debris) {
      EXPECT_FALSE(body->isKinematic) << body->gameObject()->name << " released by an arm";
      EXPECT_GT(body->transform().position().y, -2.0f) << "resting in the tunnel, not fallen out of it";
    }
    for (Rigidbody* body : bridges) EXPECT_FALSE(body->isKinematic) << body->gameObject()->name;
  }
  // Layers not reached yet keep their pieces in place.
  for (Rigidbody* body : Pieces(Layer(6), "Cylinder.087")) EXPECT_TRUE(body->isKinematic);
  for (Rigidbody* body : Pieces(Layer(6), "Bridge")) EXPECT_TRUE(body->isKinematic);
  // Nothing in the tunnel reaches down to the catch volume.
  for (int n = 1; n <= 10; ++n) {
    ASSERT_NE(Layer(n), nullptr);
    EXPECT_EQ(Pieces(Layer(n), "Cylinder.087").size(), 2u) << "layer " << n;
    EXPECT_EQ(Pieces(Layer(n), "Bridge").size(), 3u) << "layer " << n;
  }
}

TEST_F(GameSceneTest, ControlsAreBoundToTheirOperations) {
  Load();
  world.Step(kFrame);
  ASSERT_EQ(gm->money, 1000);

  Click("UpgradePanel/SpeedButton");
  EXPECT_EQ(gm->speedLevel, 2);
  EXPECT_EQ(gm->money, 900);
  EXPECT_FLOAT_EQ(machine->speedRate, 0.03f);
  Click("UpgradePanel/RefineButton");  // 4000 is more than there is
  EXPECT_EQ(gm->refineLevel, 1);

  // The developer console: its controls appear with the DEV button.
  GameObject* panel = Ui("Console/ConsolePanel");
  ASSERT_NE(panel, nullptr);
  EXPECT_FALSE(panel->activeSelf());
  Click("DevButton");
  EXPECT_TRUE(panel->activeSelf());
  Click("Console/ConsolePanel/CoinsButton");
  EXPECT_EQ(gm->money, 100900);
  Ui("Console/ConsolePanel/PriceInput")->GetComponent<InputField>()->text = "1.5";
  Click("Console/ConsolePanel/PriceButton");
  EXPECT_FLOAT_EQ(world.preferences().GetFloat("multiplierPrice", 0), 1.5f);
  world.Step(kFrame);
  Level* level = Level::Instance();
  ASSERT_NE(level, nullptr);
  Click("Console/ConsolePanel/ConsoleLevelUpButton");
  EXPECT_EQ(level->level, 1);

  // Payments do not refresh the panel; the next upgrade does.
  Click("UpgradePanel/SpeedButton");
  EXPECT_EQ(gm->speedLevel, 3);
  Click("UpgradePanel/RefineButton");
  EXPECT_EQ(gm->refineLevel, 2);
  Click("UpgradePanel/ExtractionButton");
  EXPECT_EQ(gm->extractionLevel, 2);
  EXPECT_TRUE(machine->drillerLevel_1->activeSelf());

  // The level component's own button, shown once its level's experience is in.
  GameObject* levelUp = Ui("TopBar/XPPanel/LevelUpButton");
  ASSERT_NE(levelUp, nullptr);
  EXPECT_FALSE(levelUp->activeSelf());
  level->addExperience(level->levelExp);
  EXPECT_TRUE(levelUp->activeSelf());
  Click("TopBar/XPPanel/LevelUpButton");
  EXPECT_EQ(level->level, 2);
  ASSERT_FALSE(level->rewardLevelText.empty());
  EXPECT_EQ(level->rewardLevelText[0]->text, "+$100.00") << "the reward of level 1 in the shipped table";

  // Camera steps along its path.
  const float start = hud->cameraSpline->firstFraction();
  Click("CameraFartherButton");
  world.RunFrames(40, kFrame);
  EXPECT_NEAR(hud->cameraSpline->firstFraction(), start + hud->cameraMoveSize, 1e-5f);
  Click("CameraCloserButton");
  world.RunFrames(40, kFrame);
  EXPECT_NEAR(hud->cameraSpline->firstFraction(), start, 1e-5f);
  EXPECT_EQ(Camera::main()->gameObject()->GetComponent<PinchZoom>() != nullptr, true);
}

TEST_F(GameSceneTest, ConfiguredValuesReachTheirComponents) {
  const Json overrides = Json::parse(R"({
    "GameManager": {"money": 4321, "layersToDug": 6, "maxSpeedLevel": 3, "layerValue": 250,
                    "layerValueIncrement": 40, "minDigSize": 2, "minSizeMultiply": 1.5, "bonusValuePeerKm": 10},
    "MachineManager": {"speedRate": 0.02, "layerRate": 0.05},
    "CanvasManager": {"cameraMoveDuration": 1.25, "cameraMoveSize": 0.3},
    "Camera": {"fieldOfView": 50},
    "PinchZoom": {"zoomModifierSpeed": 0.2},
    "Level": {"experienceNeeded": [5, 6], "rewardLevel": [7, 8, 9]},
    "AutoRotation": {"m_to": [0, -30, 0], "m_frequency": 2, "turnOn": false}
  })");
  std::string error;
  auto base = Json::parse(app_test::ReadText(std::string(BORER_SOURCE_DIR) + "/assets/config.json"));
  auto config = Config::FromJson(base, &overrides, &error);
  ASSERT_TRUE(config) << error;
  Load(*config);

  EXPECT_EQ(gm->money, 4321);
  EXPECT_EQ(gm->layersToDug, 6);
  EXPECT_EQ(gm->maxSpeedLevel, 3);
  EXPECT_EQ(gm->layerValue, 250);
  EXPECT_EQ(gm->layerValueIncrement, 40);
  world.Step(kFrame);
  EXPECT_FLOAT_EQ(gm->activeContract.kmToDig, 3.0f);
  EXPECT_EQ(gm->activeContract.payment, 30);
  EXPECT_FLOAT_EQ(machine->speedRate, 0.02f);
  EXPECT_FLOAT_EQ(machine->layerRate, 0.05f);
  EXPECT_FLOAT_EQ(hud->cameraMoveDuration, 1.25f);
  EXPECT_FLOAT_EQ(hud->cameraMoveSize, 0.3f);
  EXPECT_FLOAT_EQ(Camera::main()->fieldOfView, 50.0f);
  EXPECT_FLOAT_EQ(Camera::main()->gameObject()->GetComponent<PinchZoom>()->zoomModifierSpeed, 0.2f);
  Level* level = Level::Instance();
  ASSERT_NE(level, nullptr);
  EXPECT_EQ(level->experienceNeeded, (std::vector<float>{5, 6}));
  EXPECT_EQ(level->rewardLevel, (std::vector<int32_t>{7, 8, 9}));
  EXPECT_FLOAT_EQ(level->levelExp, 5.0f);
  int wipers = 0;
  for (Component* c : world.Components()) {
    if (auto* wiper = dynamic_cast<AutoRotation*>(c)) {
      ++wipers;
      EXPECT_FALSE(wiper->turnOn);
      EXPECT_FLOAT_EQ(wiper->m_frequency, 2.0f);
      EXPECT_EQ(wiper->m_to, (Vector3{0, -30, 0}));
      EXPECT_EQ(wiper->m_from, (Vector3{0, 0, 0}));
    }
  }
  EXPECT_EQ(wipers, 2);
  EXPECT_FALSE(log.Contains(LogKind::Error, "configuration")) << "a valid configuration logs nothing";
}

TEST(GameConfig, ShippedConfigurationIsValidAndBadSectionsNameTheKey) {
  std::string error;
  EXPECT_TRUE(borer::ValidateGameConfig(app_test::ShippedConfig(), &error)) << error;

  // What a merged file cannot produce but an edited shipped file can.
  struct Case {
    const char* base;
    const char* fragment;
  };
  const Case cases[] = {
      {R"({"GameManager": {"bogus": 1}, "Level": {"experienceNeeded": [1], "rewardLevel": [1]}})",
       "unknown key \"GameManager.bogus\""},
      {R"({"Camera": 60, "Level": {"experienceNeeded": [1], "rewardLevel": [1]}})", "\"Camera\" must be an object"},
      {R"({"GameManager": {"money": 10.5}, "Level": {"experienceNeeded": [1], "rewardLevel": [1]}})",
       "\"GameManager.money\" must be a whole number"},
      {R"({"MachineManager": {"speedRate": 1e300}, "Level": {"experienceNeeded": [1], "rewardLevel": [1]}})",
       "\"MachineManager.speedRate\" is too large"},
      {R"({"AutoRotation": {"turnOn": 1}, "Level": {"experienceNeeded": [1], "rewardLevel": [1]}})",
       "\"AutoRotation.turnOn\" must be true or false"},
      {R"({"GameManager": {}})", "\"Level.experienceNeeded\" is empty"},
  };
  for (const Case& c : cases) {
    auto config = Config::FromJson(Json::parse(c.base), nullptr, &error);
    ASSERT_TRUE(config) << error;
    error.clear();
    EXPECT_FALSE(borer::ValidateGameConfig(*config, &error)) << c.base;
    EXPECT_NE(error.find(c.fragment), std::string::npos) << c.base << " gave: " << error;
  }
}

TEST_F(GameSceneTest, SceneBuiltFromABadLevelTableReportsItInsteadOfCrashing) {
  const Json overrides = Json::parse(R"({"Level": {"experienceNeeded": [10, 20], "rewardLevel": [1]}})");
  std::string error;
  auto base = Json::parse(app_test::ReadText(std::string(BORER_SOURCE_DIR) + "/assets/config.json"));
  auto config = Config::FromJson(base, &overrides, &error);
  ASSERT_TRUE(config) << error;
  Load(*config);
  world.RunFrames(5, kFrame);
  EXPECT_TRUE(log.Contains(LogKind::Error, "\"Level.rewardLevel\"")) << "reported when the scene is built";
}

TEST_F(GameSceneTest, SummaryHasTheGameSectionsOnlyWithTheGameScene) {
  Json empty = Json::object();
  borer::AddGameSummary(world, empty);
  EXPECT_TRUE(empty.empty()) << empty.dump();

  Load();
  world.RunFrames(3, kFrame);
  Json s = Json::object();
  borer::AddGameSummary(world, s);
  for (const char* key : {"money", "level", "curXP", "speedLevel", "refineLevel", "extractionLevel", "layerValue",
                          "prices", "layerCount", "layersToDug", "layers", "hud", "levelComponent", "gameFrames"})
    EXPECT_TRUE(s.contains(key)) << key;
  EXPECT_EQ(s["gameFrames"].get<int>(), 3);
  EXPECT_EQ(s["layers"]["total"].get<int>(), 10);
  EXPECT_EQ(s["layers"]["active"].get<int>(), 10);
  EXPECT_EQ(s["hud"]["money"], "1,000");
  EXPECT_EQ(s["hud"]["level"], "lvl. 1");
  EXPECT_EQ(s["hud"]["buttons"]["extraction"]["cost"], "100");
  EXPECT_EQ(s["hud"]["buttons"]["refine"]["interactable"], false);
  EXPECT_EQ(s["prices"]["refine"].get<float>(), 4000.0f);
}

// ---- what the window's camera sees ----------------------------------------------

namespace {

/// The world bounds of a box of `size` centred at `centre` in `t`'s local space.
struct Bounds {
  Vector3 lo{1e9f, 1e9f, 1e9f}, hi{-1e9f, -1e9f, -1e9f};
  Vector3 extent() const { return hi - lo; }
  float Distance(Vector3 p) const {
    const float dx = std::max({lo.x - p.x, 0.0f, p.x - hi.x});
    const float dy = std::max({lo.y - p.y, 0.0f, p.y - hi.y});
    const float dz = std::max({lo.z - p.z, 0.0f, p.z - hi.z});
    return std::sqrt(dx * dx + dy * dy + dz * dz);
  }
};
Bounds WorldBounds(const Transform& t, Vector3 centre, Vector3 size) {
  Bounds b;
  for (int corner = 0; corner < 8; ++corner) {
    const Vector3 local{centre.x + (corner & 1 ? 0.5f : -0.5f) * size.x, centre.y + (corner & 2 ? 0.5f : -0.5f) * size.y,
                        centre.z + (corner & 4 ? 0.5f : -0.5f) * size.z};
    const Vector3 w = t.TransformPoint(local);
    b.lo = {std::min(b.lo.x, w.x), std::min(b.lo.y, w.y), std::min(b.lo.z, w.z)};
    b.hi = {std::max(b.hi.x, w.x), std::max(b.hi.y, w.y), std::max(b.hi.z, w.z)};
  }
  return b;
}

}  // namespace

TEST_F(GameSceneTest, TheCameraKeepsClearOfTheMachineWherePlayersCanPutIt) {
  Load();
  Transform* camera = &Camera::main()->transform();
  Transform* bodyTransform = machine->transform().Find("Body");
  ASSERT_NE(bodyTransform, nullptr);
  GameObject* body = bodyTransform->gameObject();
  // Every part of the machine that is drawn: the body, the drill running
  // ahead of it, the arms, the pop-ups above it.
  auto gap = [&] {
    float nearest = 1e9f;
    for (MeshRenderer* r : body->GetComponentsInChildren<MeshRenderer>())
      if (r->gameObject()->activeInHierarchy())
        nearest = std::min(nearest, WorldBounds(r->transform(), {}, r->size).Distance(camera->position()));
    return nearest;
  };
  float nearest = 1e9f, highest = -1e9f;
  auto watch = [&] {
    nearest = std::min(nearest, gap());
    highest = std::max(highest, camera->position().y);
    return false;
  };

  // Where the camera starts, over two whole layers: the drill runs 4 units
  // ahead, then the body drives after it.
  ASSERT_TRUE(RunUntil([&] { return watch() || machine->layerCount == 2; }, 4000));
  EXPECT_GE(nearest, 2.5f) << "from where the camera starts";

  // At the path's near end, as far as the NEAR button takes it.
  for (int i = 0; i < 8; ++i) {
    Click("CameraCloserButton");
    world.RunFrames(40, kFrame);
  }
  ASSERT_LE(hud->cameraSpline->firstFraction(), 0.0f);
  nearest = 1e9f;
  ASSERT_TRUE(RunUntil([&] { return watch() || machine->layerCount == 3; }, 4000));
  EXPECT_GE(nearest, 2.5f) << "from the near end of the camera's path";
  EXPECT_LT(highest, 1.7f) << "under the rocks that hang from the tunnel's ceiling";
}

TEST_F(GameSceneTest, ReleasedPiecesNeverComeToRestLevelWithTheTrack) {
  // A released piece lies on a solid floor with one of its sizes upwards;
  // where its top face is level with a drawn face of the track, the two
  // flicker in stripes.
  Load();
  // Heights to the millimetre: every layer has the same ones.
  std::set<float> floors, restingTops, trackTops;
  auto mm = [](float v) { return std::round(v * 1000) / 1000; };
  for (Transform* layer : world.Find("_Layers")->transform().children()) {
    for (BoxCollider* c : layer->gameObject()->GetComponentsInChildren<BoxCollider>(true)) {
      if (c->isTrigger) continue;
      const Bounds b = WorldBounds(c->transform(), c->center, c->size);
      if (!c->gameObject()->GetComponent<Rigidbody>()) {
        floors.insert(mm(b.hi.y));
        continue;
      }
      for (float size : {b.extent().x, b.extent().y, b.extent().z}) restingTops.insert(mm(size));
    }
    for (MeshRenderer* r : layer->gameObject()->GetComponentsInChildren<MeshRenderer>(true))
      if (r->shape == MeshShape::Box && !r->gameObject()->GetComponent<Rigidbody>())
        trackTops.insert(mm(WorldBounds(r->transform(), {}, r->size).hi.y));
  }
  ASSERT_FALSE(floors.empty());
  ASSERT_FALSE(restingTops.empty()) << "the bridge pieces and the wall debris";
  for (float floor : floors)
    for (float size : restingTops)
      for (float top : trackTops)
        if (top > floor + 0.01f) {  // the floor's own top, and what it hides
          EXPECT_GT(std::fabs(floor + size - top), 0.02f) << "a piece " << size << " high on the floor at " << floor
                                                           << " lies level with a face at " << top;
        }
}

// A retired layer is switched off for good and keeps only what still counts
// it: its place in the row and its TunnelLayer. Its insides and its other
// parts are freed, and both the summary and the numbers of the layers laid
// out after it still count it.
TEST_F(GameSceneTest, RetiredLayersKeepTheirPlaceAndTheirCountAndFreeTheRest) {
  Load();
  Transform& row = world.Find("_Layers")->transform();
  auto stub = [](const GameObject& g) {
    return !g.activeSelf() && g.transform().childCount() == 0 && g.components().size() == 1 &&
           g.GetComponent<TunnelLayer>() != nullptr;
  };
  auto retired = [&row, &stub] {
    int n = 0;
    for (Transform* layer : row.children()) n += stub(*layer->gameObject()) ? 1 : 0;
    return n;
  };
  ASSERT_TRUE(RunUntil([&] { return retired() >= 4; }, 60 * 600)) << "the machine retires layers as it digs";
  // The newest layer's number is its place after the construction and start
  // layers, retired ones included.
  const int newest = row.childCount() - 4;
  ASSERT_NE(Tunnel(newest), nullptr);
  ASSERT_TRUE(Tunnel(newest)->countText);
  EXPECT_EQ(Tunnel(newest)->countText->text, std::to_string(newest));

  // The oldest layer still on has been dug and built; retire it as the
  // machine does.
  GameObject* layer = nullptr;
  for (Transform* t : row.children())
    if (t->gameObject()->activeSelf() && t->gameObject()->GetComponent<TunnelLayer>()) {
      layer = t->gameObject();
      break;
    }
  ASSERT_NE(layer, nullptr);
  const std::string before = scene_dump::DumpBelow(layer->transform(), scene_dump::DescribeComponent);
  EXPECT_NE(before.find("Plataform (0) self-on"), std::string::npos) << "a built layer\n" << before;
  const int index = layer->transform().GetSiblingIndex();
  const int rowSize = row.childCount();
  Json s = Json::object();
  borer::AddGameSummary(world, s);
  const int total = s["layers"]["total"].get<int>();
  const int active = s["layers"]["active"].get<int>();
  const size_t objects = world.objectCount();
  const size_t components = world.Components().size();
  const size_t kept = layer->GetComponentsInChildren<Component>(true).size() - 1;  // all but its TunnelLayer
  machine->RetireLayer(*layer);
  world.Step(kFrame);  // the destroyed parts are freed at the frame's end
  EXPECT_TRUE(stub(*layer)) << scene_dump::DumpBelow(layer->transform(), scene_dump::DescribeComponent);
  EXPECT_EQ(world.objectCount(), objects - 71) << "the layer's insides are freed";
  EXPECT_EQ(world.Components().size(), components - kept) << "with their components and the layer's other parts";
  EXPECT_EQ(layer->transform().GetSiblingIndex(), index);
  EXPECT_EQ(row.childCount(), rowSize);
  s = Json::object();
  borer::AddGameSummary(world, s);
  EXPECT_EQ(s["layers"]["total"].get<int>(), total);
  EXPECT_EQ(s["layers"]["active"].get<int>(), active - 1);
}
