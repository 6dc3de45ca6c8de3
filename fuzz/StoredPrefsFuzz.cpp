// The game's stored preference values under arbitrary contents (each key absent, or an
// integer, a float or a string of any value, as an edited or damaged store may hold): the
// game state loads them and runs without crashing or undefined behaviour, and what it works
// with afterwards, and writes back, is in the game's range.
//
// Each input gets a world of its own holding what the stored values reach: the game state
// with the shipped configuration, the real HUD (its buttons, prices and money texts), and a
// machine whose rates and driller parts the upgrade levels set. The tunnel and the machine's
// paths and bodies, which the values do not reach, are left out: building them took about
// 30 ms an input, and the fuzzer then tried some 30 inputs a second.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "app/config/Config.h"
#include "app/config/GameConfig.h"
#include "app/scenes/HudBuilder.h"
#include "app/scenes/Program.h"
#include "game/economy/GameManager.h"
#include "game/machine/MachineManager.h"
#include "platform/Log.h"
#include "platform/Preferences.h"
#include "platform/Scene.h"

namespace {

class NullSink : public platform::LogSink {
 public:
  void Write(platform::LogKind, std::string_view) override {}
};

[[noreturn]] void Fail(const char* what, long long value = 0) {
  std::fprintf(stderr, "%s (%lld)\n", what, value);
  std::abort();
}

const borer::Config& Shipped() {
  static const borer::Config config = [] {
    std::string error;
    auto c = borer::Config::Load(std::string(BORER_ASSETS_DIR) + "/config.json", "", &error);
    if (!c) {
      std::fprintf(stderr, "the shipped configuration does not load: %s\n", error.c_str());
      std::abort();
    }
    return *c;
  }();
  return config;
}

// Reads the input as one entry per key: a tag byte (0 absent, 1 integer, 2 float, 3 string)
// and its value (4 bytes, or a length byte and that many bytes).
class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool Take(void* out, size_t n) {
    if (size_ - at_ < n) return false;
    std::memcpy(out, data_ + at_, n);
    at_ += n;
    return true;
  }
  void Fill(platform::PreferenceStore& store, const char* key) {
    uint8_t tag = 0;
    if (!Take(&tag, 1)) return;
    switch (tag % 4) {
      case 1: {
        int32_t v = 0;
        if (Take(&v, 4)) store.SetInt(key, v);
        break;
      }
      case 2: {
        float v = 0;
        if (Take(&v, 4)) store.SetFloat(key, v);
        break;
      }
      case 3: {
        uint8_t n = 0;
        std::string s;
        if (Take(&n, 1)) {
          s.resize(std::min<size_t>(n, size_ - at_));
          Take(s.data(), s.size());
        }
        store.SetString(key, s);
        break;
      }
      default:
        break;
    }
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

constexpr const char* kKeys[] = {"CurMoney",           "CurLevel", "CurXP",
                                 "MachineSpeedLevel",  "MachineRefineLevel",
                                 "MachineExtractionLevel", "level", "currentExperience", "multiplierPrice"};

// The game state, its HUD and its machine's upgrade-driven parts, wired as the game scene
// wires them, configured from the shipped configuration.
void BuildStateScene(platform::World& w, const borer::Config& config) {
  std::string error;
  platform::GameObject* gmObject = w.CreateObject("GM");
  auto* gm = gmObject->AddComponent<GameManager>();
  platform::GameObject* machineObject = w.CreateObject("Machine");
  auto* machine = machineObject->AddComponent<MachineManager>();
  if (!borer::ApplyMachineManagerConfig(config, *machine, &error)) Fail("the machine's configuration");
  platform::Ref<platform::GameObject>* parts[] = {&machine->drillerLevel_1, &machine->drillerLevel_2,
                                                  &machine->drillerLevel_3};
  for (auto* part : parts) {
    platform::GameObject* object = w.CreateObject("Driller", &machineObject->transform());
    object->SetActive(false);
    *part = object;
  }
  borer::BuildHud(w, config, gm, nullptr, nullptr);
  gm->machine = machineObject;
  if (!borer::ApplyGameManagerConfig(config, *gm, &error)) Fail("the game state's configuration");
}

void InRange(int32_t value, int32_t low, int32_t high, const char* what) {
  if (value < low || value > high) Fail(what, value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  NullSink sink;
  platform::World world;
  world.SetLogSink(&sink);
  auto store = std::make_unique<platform::MemoryPreferenceStore>();
  Reader reader(data, size);
  for (const char* key : kKeys) reader.Fill(*store, key);
  world.SetPreferences(std::move(store));

  const borer::Config& config = Shipped();
  world.RegisterScene(borer::kGameScene, "Game", [&config](platform::World& w) { BuildStateScene(w, config); });
  world.LoadSceneNow(borer::kGameScene);
  // The values are loaded when the scene starts; a few frames run what follows from them.
  for (int i = 0; i < 3; ++i) world.Step(1.0f / 60.0f);

  GameManager* gm = world.FindObjectOfType<GameManager>();
  if (!gm) Fail("the game scene has no GameManager");
  InRange(gm->money, 0, INT32_MAX, "money out of range");
  InRange(gm->level, 1, INT32_MAX, "level out of range");
  InRange(gm->speedLevel, 1, std::max(1, gm->maxSpeedLevel), "speed level out of range");
  InRange(gm->refineLevel, 1, std::max(1, gm->maxRefineLevel), "refine level out of range");
  InRange(gm->extractionLevel, 1, std::max(1, gm->maxExtractionLevel), "extraction level out of range");
  // What the game wrote back is what it works with, not the damaged value.
  platform::PreferenceStore& prefs = world.preferences();
  if (prefs.GetInt("MachineSpeedLevel", 0) != gm->speedLevel) Fail("stored speed level differs", prefs.GetInt("MachineSpeedLevel", 0));
  if (prefs.GetInt("CurLevel", 0) != gm->level) Fail("stored level differs", prefs.GetInt("CurLevel", 0));
  if (prefs.GetInt("CurMoney", -1) < 0) Fail("negative money stored", prefs.GetInt("CurMoney", -1));
  return 0;
}
