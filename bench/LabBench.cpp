// The balance lab's costs:
//   BM_LabFrame: one frame of the real game with the lab watching it (a
//     timeline row every `every` seconds, or none), so the share of a run's
//     time that sampling takes is the ratio to the run without the lab;
//   BM_Sweep: runs per minute of a sweep of short `borer sim` runs for a
//     number of jobs; the throughput scales with the cores when 8 jobs give
//     several times the runs per minute of 1.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "app/scenes/Program.h"
#include "game/economy/GameManager.h"
#include "lab/LabObserver.h"
#include "lab/strategies/StrategyRegistry.h"
#include "platform/Scene.h"

namespace fs = std::filesystem;

namespace {

fs::path ScratchFolder(const std::string& tag) {
  std::random_device rd;
  fs::path p = fs::temp_directory_path() / ("borer_bench_" + tag + "_" + std::to_string(rd()));
  fs::create_directories(p);
  return p;
}

// range(0): milliseconds between two timeline rows; 0 runs without the lab.
void BM_LabFrame(benchmark::State& state) {
  const fs::path data = ScratchFolder("labframe");
  {
    borer::Program program;
    borer::ProgramOptions options;
    options.dataDir = data.string();
    options.quietTerminal = true;
    std::string error;
    if (!program.Init(options, &error)) {
      state.SkipWithError(error.c_str());
      return;
    }
    program.Start();
    const double every = static_cast<double>(state.range(0)) / 1000;
    std::unique_ptr<borer::lab::LabObserver> lab;
    if (every > 0)
      lab = std::make_unique<borer::lab::LabObserver>("cheapest", borer::lab::MakeStrategy("cheapest"),
                                                      std::vector<borer::lab::Milestone>{}, every, 60.0);
    platform::World& world = program.world();
    long long frame = 0;
    // Past the start, into the steady dig cycle.
    for (; frame < 600; ++frame) {
      world.Step(1.0f / 60);
      if (lab) lab->AfterFrame(world, frame + 1, (frame + 1) / 60.0);
    }
    for (auto _ : state) {
      world.Step(1.0f / 60);
      ++frame;
      if (lab) lab->AfterFrame(world, frame, frame / 60.0);
    }
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  }
  fs::remove_all(data);
}

// One timeline row: the whole cost of sampling, paid once per --every.
void BM_TimelineRow(benchmark::State& state) {
  GameManager game;
  game.money = 123456;
  game.speedNextLvlCost = 839;
  game.refineNextLvlCost = 13824;
  game.extractionNextLvlCost = 881;
  borer::lab::Ledger ledger;
  ledger.AfterFrame(1000, 0);
  ledger.AfterFrame(123456, 600);
  borer::lab::ShopView view;
  auto timeline = std::make_unique<borer::lab::Timeline>(10, 60);
  long long frame = 0;
  for (auto _ : state) {
    view.frame = ++frame;
    view.seconds = frame / 60.0;
    timeline->Due(frame);
    timeline->Sample(game, view, ledger, 42);
    if (frame % 100000 == 0) {
      // A run's timeline stays far smaller; start a fresh one.
      state.PauseTiming();
      benchmark::DoNotOptimize(timeline->text().data());
      timeline = std::make_unique<borer::lab::Timeline>(10, 60);
      state.ResumeTiming();
    }
  }
}

// range(0): jobs. Each iteration runs a sweep of 16 runs of 600 s of game time.
void BM_Sweep(benchmark::State& state) {
  const fs::path scratch = ScratchFolder("sweep");
  int sweeps = 0;
  const int runs = 16;
  double seconds = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const fs::path out = scratch / std::to_string(sweeps++);
    const std::string command = std::string(BORER_EXE) +
                                " sweep --set GameManager.layerValue=100,150,200,250,300,350,400,450"
                                " --strategy cheapest,payback --seconds 600 --out '" +
                                out.string() + "' --jobs " + std::to_string(state.range(0)) + " >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) {
      state.SkipWithError("the sweep failed");
      break;
    }
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  if (seconds > 0) state.counters["runs_per_min"] = runs * static_cast<double>(state.iterations()) * 60 / seconds;
  fs::remove_all(scratch);
}

}  // namespace

BENCHMARK(BM_LabFrame)->Arg(0)->Arg(10000)->Arg(1000)->Arg(17)->Unit(benchmark::kMicrosecond)->MinTime(2);
BENCHMARK(BM_TimelineRow)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_Sweep)->Arg(1)->Arg(8)->Unit(benchmark::kSecond)->Iterations(2)->UseRealTime();
