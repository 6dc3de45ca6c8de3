// Nanoseconds (and heap allocations) per money text over a table of amounts, the money formatter against the
// pattern engine the texts used to go through ("before": the same composite strings
// with the same amounts taken off, as the tables read). Same bytes either way; the
// tests hold that.
#include <benchmark/benchmark.h>

#include <limits>
#include <string>
#include <vector>

#include "game/economy/NumberFormat.h"
#include "tests/support/AllocationCount.h"

namespace {

// Amounts a game shows: small amounts, thousands, each K, M, B, T, Qa and Qi row, and
// the int32 money cap.
const std::vector<float> kGameAmounts = {
    0.0f,       7.0f,          42.5f,          999.0f,          1234.0f,           12345.0f,
    99999.0f,   150000.0f,     999999.0f,      1234567.0f,      9995000.0f,        55555555.0f,
    999999999.0f, 2e9f,        57054998528.0f, 999999995904.0f, 64119998775296.0f, 8.7205497e17f,
    2e18f,      2147483647.0f,
};

// The edges: halves that carry into the next row, negatives, NaN, the float range
// (the engine's exact expansion of the smallest float is its slowest case).
const std::vector<float> kEdgeAmounts = {
    999.5f, 9999.5f, -0.4f, -1234.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
    std::numeric_limits<float>::max(), -std::numeric_limits<float>::max(), std::numeric_limits<float>::denorm_min(),
};

struct EngineRow {
  float bound;
  float subtract;
  const char* composite;
};

constexpr float kRest = std::numeric_limits<float>::infinity();

const EngineRow kHudRows[] = {
    {1000.0f, 0.0f, "{0:F0}"},       {10000.0f, 0.0f, "{0:#,#}"},     {100000.0f, 50.0f, "{0:#,.#}K"},
    {1000000.0f, 500.0f, "{0:#,.}K"}, {1e7f, 5000.0f, "{0:#,,.##}M"}, {1e8f, 50000.0f, "{0:#,,.#}M"},
    {1e9f, 500000.0f, "{0:#,,.}M"},  {1e10f, 5e6f, "{0:#,,,.##}B"},   {1e11f, 5e7f, "{0:#,,,.##}B"},
    {1e12f, 5e8f, "{0:#,,,.##}B"},   {1e15f, 5e9f, "{0:#,,,,.##}T"},  {1e18f, 5e12f, "{0:#,,,,,.#}Qa"},
    {kRest, 5e15f, "{0:#,,,,,,.#}Qi"},
};

const EngineRow kRewardRows[] = {
    {1000.0f, 0.0f, "{0:F2}"},       {10000.0f, 0.0f, "{0:#,#}"},     {100000.0f, 50.0f, "{0:#,.#}K"},
    {1000000.0f, 500.0f, "{0:#,.}K"}, {1e7f, 5000.0f, "{0:#,,.##}M"}, {1e8f, 50000.0f, "{0:#,,.#}M"},
    {1e9f, 500000.0f, "{0:#,,.}M"},  {kRest, 5e6f, "{0:#,,,.##}B"},
};

template <size_t N>
std::string EngineText(const EngineRow (&rows)[N], float amount) {
  for (const EngineRow& row : rows) {
    if (amount < row.bound) return numfmt::Format(row.composite, amount - row.subtract);
  }
  return numfmt::Format(rows[N - 1].composite, amount - rows[N - 1].subtract);
}

// One pass over a table per iteration (argument 0: the game's amounts, 1: the edges);
// "per_text" is the time of one text, the figure to quote.
template <class Text>
void RunTable(benchmark::State& state, Text&& text) {
  const std::vector<float>& amounts = state.range(0) == 0 ? kGameAmounts : kEdgeAmounts;
  const long before = test_support::AllocationCount();
  for (auto _ : state) {
    for (float amount : amounts) benchmark::DoNotOptimize(text(amount));
  }
  state.counters["per_text"] = benchmark::Counter(static_cast<double>(amounts.size()),
                                                  benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["allocations_per_text"] =
      benchmark::Counter(static_cast<double>(test_support::AllocationCount() - before) /
                             static_cast<double>(amounts.size()),
                         benchmark::Counter::kAvgIterations);
}

void BM_HudText_Before_PatternEngine(benchmark::State& state) {
  RunTable(state, [](float amount) { return EngineText(kHudRows, amount); });
}

void BM_HudText_After_DisplayCoinsText(benchmark::State& state) { RunTable(state, numfmt::DisplayCoinsText); }

void BM_HudText_After_CoinsTextInPlace(benchmark::State& state) {
  RunTable(state, [](float amount) { return numfmt::CoinsText::Display(amount); });
}

void BM_RewardText_Before_PatternEngine(benchmark::State& state) {
  RunTable(state, [](float amount) { return EngineText(kRewardRows, amount); });
}

void BM_RewardText_After_RewardCoinsText(benchmark::State& state) { RunTable(state, numfmt::RewardCoinsText); }

}  // namespace

BENCHMARK(BM_HudText_Before_PatternEngine)->Arg(0)->Arg(1);
BENCHMARK(BM_HudText_After_DisplayCoinsText)->Arg(0)->Arg(1);
BENCHMARK(BM_HudText_After_CoinsTextInPlace)->Arg(0)->Arg(1);
BENCHMARK(BM_RewardText_Before_PatternEngine)->Arg(0)->Arg(1);
BENCHMARK(BM_RewardText_After_RewardCoinsText)->Arg(0)->Arg(1);
