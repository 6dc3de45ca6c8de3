/*
 * Parses the geolocation answer in two steps, JSON first and then its "law" member, and reports
 * which step failed.
 */
#include "sdk/consent/IPLocApplicableLaw.h"

#include "platform/Json.h"

namespace TamsaSDK::IPGeolocation {

std::optional<IPLocApplicableLaw> ParseGeolocationAnswer(std::string_view content, std::string* error) {
  std::string parseError;
  std::optional<platform::Json> json = platform::ParseJson(content, &parseError);
  if (!json) {
    if (error) *error = "the answer is not JSON: " + parseError;
    return std::nullopt;
  }
  std::optional<std::string> law = platform::JsonStringMember(*json, "law");
  if (!law) {
    if (error) *error = "the answer has no string member \"law\"";
    return std::nullopt;
  }
  // The string is handed on as it was read; law names are not checked here.
  return IPLocApplicableLaw{std::move(*law)};
}

}  // namespace TamsaSDK::IPGeolocation
