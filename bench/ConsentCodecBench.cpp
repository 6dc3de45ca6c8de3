// A consent save and load in memory, as the game does them when the player
// answers: the record written to bytes, the bytes read back into a record.
// "OneShot": a new buffer and a new record each time (the call every version
// of the codec has); "Reused": one buffer, one reader and one record for
// every save and load. Counter: allocations_per_save_load, which the reused
// form keeps at zero.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "sdk/consent/ConsentFileCodec.h"
#include "tests/support/AllocationCount.h"

namespace {

// The game's record: a law, a status and its three modules.
SerializableConsentData GameRecord() {
  SerializableConsentData data;
  data.applicableLaw = "GDPR";
  data.consentStatus = "OPTIN";
  data.keys = {"Acquisition", "AdsMediationModule", "Analytics"};
  data.values = {true, false, true};
  return data;
}

void Count(benchmark::State& state, long allocationsBefore) {
  state.counters["allocations_per_save_load"] = benchmark::Counter(
      static_cast<double>(test_support::AllocationCount() - allocationsBefore),
      benchmark::Counter::kAvgIterations);
}

void BM_ConsentSaveLoad_OneShot(benchmark::State& state) {
  const SerializableConsentData record = GameRecord();
  const std::string library = kDefaultConsentLibraryName;
  const long before = test_support::AllocationCount();
  for (auto _ : state) {
    std::vector<uint8_t> bytes = WriteConsentFile(record, library);
    auto back = ReadConsentFile(bytes);
    if (!back) std::abort();
    benchmark::DoNotOptimize(back);
  }
  Count(state, before);
}

void BM_ConsentSaveLoad_Reused(benchmark::State& state) {
  const SerializableConsentData record = GameRecord();
  const std::string library = kDefaultConsentLibraryName;
  std::vector<uint8_t> bytes;
  ConsentFileReader reader;
  SerializableConsentData back;
  WriteConsentFile(record, library, bytes);  // the storage as large as the file, once
  if (!reader.Read(bytes, back)) std::abort();
  const long before = test_support::AllocationCount();
  for (auto _ : state) {
    WriteConsentFile(record, library, bytes);
    if (!reader.Read(bytes, back)) std::abort();
    benchmark::DoNotOptimize(back);
  }
  Count(state, before);
}

}  // namespace

BENCHMARK(BM_ConsentSaveLoad_OneShot);
BENCHMARK(BM_ConsentSaveLoad_Reused);
