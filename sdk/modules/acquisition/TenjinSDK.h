#pragma once
// The Tenjin wrapper: attribution through the attribution client
// (platform/Attribution.h) of the current world, for the API key read from the
// identifier holder ("TenjinSDK" / "API Key"). The key stays in memory; no log
// line ever carries it.
#include <optional>
#include <string>

#include "sdk/modules/acquisition/AcquisitionSDK.h"

namespace TamsaSDK::AcquisitionModule {

class TenjinSDK : public AcquisitionSDK {
 public:
  /// Reads the key, then opts in and connects; an absent key is logged as an error.
  void InitSDK() override;
  /// Opts the user out; without a key, an error line.
  void OptOutSDK() override;
  /// Sends the event with the value of its first parameter, or with its name alone.
  void TrackEvent(const std::string& event_name, const std::optional<TextParameters>& parameters = std::nullopt) override;

 private:
  std::optional<std::string> apiKey;  // secret: never logged
};

}  // namespace TamsaSDK::AcquisitionModule
