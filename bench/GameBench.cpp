// The whole game, headless at 60 fps, as `borer sim` runs it: the SDK scene,
// then the game scene with the machine digging. Measured early in the game
// (10 layers dug) and with a long tunnel behind the machine (1,000 and 10,000
// retired layers, added the way the machine retires one: dug, built,
// switched off and kept in the row). Each iteration is one frame.
//
// Counters: us_per_frame, us_per_physics_step (real time inside the physics
// world's steps, over the steps those frames ran), and for the long tunnels
// heap_bytes_per_layer / rss_bytes_per_layer (what each added retired layer
// keeps).
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "app/scenes/Program.h"
#include "game/economy/GameManager.h"
#include "game/machine/BuildLayer.h"
#include "game/machine/MachineManager.h"
#include "game/machine/TunnelLayer.h"
#include "platform/Resources.h"
#include "platform/Scene.h"
#include "platform/HttpClient.h"

using namespace platform;

namespace {

constexpr float kFrame = 1.0f / 60.0f;

long ResidentBytes() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * sysconf(_SC_PAGESIZE);
}

size_t HeapBytes() { return mallinfo2().uordblks; }

/// A running game in a scratch data folder of its own.
class Game {
 public:
  Game() {
    folder_ = std::filesystem::temp_directory_path() / ("borer-bench-" + std::to_string(getpid()) + "-" +
                                                        std::to_string(counter_++));
    std::filesystem::create_directories(folder_);
    borer::ProgramOptions options;
    options.dataDir = folder_.string();
    options.quietTerminal = true;
    std::string error;
    if (!program_.Init(options, &error)) {
      std::fprintf(stderr, "game bench: %s\n", error.c_str());
      std::abort();
    }
    program_.Start();
  }
  ~Game() {
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }

  World& world() { return program_.world(); }

  /// One frame as `borer sim` runs it.
  void Frame() {
    HttpClient& web = world().web();
    if (web.pending() > 0) web.WaitForFinished(web.settings().totalTimeoutMs + 1000);
    world().Step(kFrame);
  }

  GameManager* gm() {
    GameObject* g = world().Find("GM");
    return g ? g->GetComponent<GameManager>() : nullptr;
  }

  /// Plays until the machine has dug `layers` layers.
  void PlayUntilDug(int layers) {
    for (long i = 0; i < 100000000L; ++i) {
      GameManager* g = gm();
      if (g && g->Machine && g->Machine->layerCount >= layers) return;
      Frame();
    }
  }

  /// Adds a layer behind the entrance the way the machine leaves one behind:
  /// laid out from the template, dug (rock face and number off), built, then
  /// switched off; kept at the front of the row, where retired layers are.
  void AddRetiredLayer(int index) {
    GameManager* g = gm();
    GameObject* row = world().Find("_Layers");
    Vector3 position{0, 0, 16.0f + 4.0f * static_cast<float>(index)};
    GameObject* layer = Instantiate(g->layerMould, position, Quaternion(0, 0, 0, 0), &row->transform());
    const Vector3 euler = layer->transform().eulerAngles();
    layer->transform().SetEulerAngles({euler.x - 89.98f, euler.y, euler.z});
    auto* tunnel = layer->GetComponent<TunnelLayer>();
    tunnel->SetMaterial(index % 2);
    tunnel->orderType = index % 2;
    tunnel->countText->text = std::to_string(index);
    tunnel->fakeLayer->SetActive(false);
    tunnel->countText->gameObject()->SetActive(false);
    auto* build = layer->GetComponent<BuildLayer>();
    for (const Ref<GameObject>& set : {build->plataform, build->rails, build->wallsSide_1, build->wallsSide_2})
      for (Transform* piece : set->transform().children()) piece->gameObject()->SetActive(true);
    layer->transform().SetAsFirstSibling();
    g->Machine->RetireLayer(*layer);
  }

 private:
  static inline int counter_ = 0;
  std::filesystem::path folder_;
  borer::Program program_;
};

/// Runs the benchmark's frames and reports the per-frame and per-step figures.
void MeasureFrames(benchmark::State& state, Game& game) {
  World& world = game.world();
  const double physicsBefore = world.physicsSeconds();
  const int64_t stepsBefore = world.clock().physicsStepCount;
  const auto start = std::chrono::steady_clock::now();
  int64_t frames = 0;
  for (auto _ : state) {
    game.Frame();
    ++frames;
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const int64_t steps = world.clock().physicsStepCount - stepsBefore;
  state.counters["us_per_frame"] = frames ? seconds * 1e6 / static_cast<double>(frames) : 0;
  state.counters["us_per_physics_step"] =
      steps ? (world.physicsSeconds() - physicsBefore) * 1e6 / static_cast<double>(steps) : 0;
  state.counters["fps"] = frames ? static_cast<double>(frames) / seconds : 0;
}

// The first ten game minutes from the program's start, scene loads included.
void BM_GameFirstTenMinutes(benchmark::State& state) {
  Game game;
  MeasureFrames(state, game);
}

// Ten layers dug, the machine in mid-tunnel.
void BM_GameEarly(benchmark::State& state) {
  Game game;
  game.PlayUntilDug(10);
  MeasureFrames(state, game);
}

// As early, with `range(0)` retired layers added to the row.
void BM_GameRetiredLayers(benchmark::State& state) {
  Game game;
  game.PlayUntilDug(10);
  const int count = static_cast<int>(state.range(0));
  malloc_trim(0);
  const size_t heapBefore = HeapBytes();
  const long rssBefore = ResidentBytes();
  for (int i = 0; i < count; ++i) game.AddRetiredLayer(i);
  // Let the frame loop free what the additions left behind.
  game.Frame();
  malloc_trim(0);
  const double heapPerLayer = (static_cast<double>(HeapBytes()) - static_cast<double>(heapBefore)) / count;
  const double rssPerLayer = static_cast<double>(ResidentBytes() - rssBefore) / count;
  MeasureFrames(state, game);
  state.counters["heap_bytes_per_layer"] = heapPerLayer;
  state.counters["rss_bytes_per_layer"] = rssPerLayer;
}

}  // namespace

BENCHMARK(BM_GameFirstTenMinutes)->Iterations(36000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GameEarly)->Iterations(3600)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GameRetiredLayers)->Arg(1000)->Arg(10000)->Iterations(3600)->Unit(benchmark::kMicrosecond);
