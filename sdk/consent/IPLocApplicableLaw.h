#pragma once
// The geolocation service's answer: a JSON object whose string member "law"
// names the privacy law ({"law":"GDPR"}); other members are ignored.
#include <optional>
#include <string>
#include <string_view>

namespace TamsaSDK::IPGeolocation {

/// The parsed answer {"law": "..."}.
class IPLocApplicableLaw {
 public:
  std::string law;
};

/// The answer in `content`, or nullopt with `error` saying why it tells no law: not JSON, not
/// an object, or no string member "law".
std::optional<IPLocApplicableLaw> ParseGeolocationAnswer(std::string_view content, std::string* error);

}  // namespace TamsaSDK::IPGeolocation
