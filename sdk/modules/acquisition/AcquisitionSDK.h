#pragma once
// An attribution wrapper. Each concrete type derived from AcquisitionSDK,
// registered for type discovery under AcquisitionSDK, drives one attribution
// service; the acquisition module creates the first one it finds.
#include <optional>
#include <string>

#include "platform/Scene.h"
#include "sdk/core/IDHolder.h"
#include "sdk/core/Value.h"

namespace TamsaSDK::AcquisitionModule {

class AcquisitionSDK {
 public:
  virtual ~AcquisitionSDK() = default;

  /// The identifier holder the wrapper reads its identifiers from.
  void SetIDHolder(InternalIDHolder* pIDHolder) { IDHolder = pIDHolder; }

  /// Starts attribution.
  virtual void InitSDK() = 0;
  /// Stops attribution for this user.
  virtual void OptOutSDK() = 0;
  /// Stores the two bundle identifiers (DEBUG lines with both).
  virtual void InitBundleID(const std::optional<std::string>& pIosBundle, const std::optional<std::string>& pAndroidBundle);
  /// Sends one event.
  virtual void TrackEvent(const std::string& event_name, const std::optional<TextParameters>& parameters = std::nullopt) = 0;

 protected:
  std::optional<std::string> iosBundle = std::string();
  std::optional<std::string> androidBundle = std::string();
  platform::Ref<InternalIDHolder> IDHolder;
};

}  // namespace TamsaSDK::AcquisitionModule
