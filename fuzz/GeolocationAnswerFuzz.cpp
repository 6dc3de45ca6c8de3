// The geolocation service's answer under arbitrary bytes: it never crashes, a rejected
// answer always says why, and an accepted one is exactly the string member "law" of a JSON
// object, which a minimal answer carrying that law gives back unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/Json.h"
#include "sdk/consent/IPLocApplicableLaw.h"

using TamsaSDK::IPGeolocation::ParseGeolocationAnswer;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view content(reinterpret_cast<const char*>(data), size);
  std::string why;
  const auto answer = ParseGeolocationAnswer(content, &why);
  if (!answer) {
    if (why.empty()) {
      std::fprintf(stderr, "rejected without a reason\n");
      std::abort();
    }
    return 0;
  }
  const auto json = platform::ParseJson(content);
  if (!json || !json->is_object() || !json->contains("law") || !json->at("law").is_string() ||
      json->at("law").get<std::string>() != answer->law) {
    std::fprintf(stderr, "accepted a law that is not the answer's string member \"law\"\n");
    std::abort();
  }
  const std::string minimal = platform::Json{{"law", answer->law}}.dump();
  const auto again = ParseGeolocationAnswer(minimal, &why);
  if (!again || again->law != answer->law) {
    std::fprintf(stderr, "the law did not survive a minimal answer: %s\n", why.c_str());
    std::abort();
  }
  return 0;
}
