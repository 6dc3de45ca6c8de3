// Consent file reader under arbitrary bytes: it must never crash, and whatever record
// it accepts must survive a write and a second read unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>

#include "sdk/consent/ConsentFileCodec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string why;
  const auto first = ReadConsentFile(std::span<const uint8_t>(data, size), &why);
  if (!first) {
    if (why.empty()) {
      std::fprintf(stderr, "rejected without a reason\n");
      std::abort();
    }
    return 0;
  }
  const auto bytes = WriteConsentFile(*first, kDefaultConsentLibraryName);
  const auto second = ReadConsentFile(bytes, &why);
  if (!second) {
    std::fprintf(stderr, "own output rejected: %s\n", why.c_str());
    std::abort();
  }
  if (!(*second == *first)) {
    std::fprintf(stderr, "record changed across a write and a read\n");
    std::abort();
  }
  return 0;
}
