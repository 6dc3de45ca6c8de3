#pragma once
// The analytics module: sends the game's events and the SDK's ad events to
// every analytics network the program contains (each concrete AnalyticsSDK
// type). The networks are created and started when consent for analytics is
// granted; before that there is no network and events are dropped.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sdk/core/ModuleTemplate.h"
#include "sdk/core/Value.h"
#include "sdk/modules/analytics/AnalyticsSDK.h"

namespace TamsaSDK::AnalyticsModule {

class AnalyticsModule : public ModuleWithConsent {
 public:
  /// The networks, in discovery order; one of each type.
  std::vector<std::shared_ptr<AnalyticsSDK>> networks;

  /// Always "Analytics".
  std::string Identifier() const override { return "Analytics"; }

  /// Records the answer in ConsentStatut; a grant starts the networks, a refusal makes TrackEvent drop
  /// events and drops the events the networks still keep.
  void ConsentUpdate(bool status) override;
  /// Gathers the networks (each type once) and starts every listed network.
  void Init();
  /// Sends an event to every network, or only to the one whose ID is `specificNetwork`.
  void TrackEvent(const std::string& eventName, const std::optional<Parameters>& eventParam = std::nullopt,
                  const std::optional<std::string>& specificNetwork = std::nullopt);

 protected:
  /// The identifier is fixed; writing it has no effect.
  void SetIdentifier(std::string) override {}

 private:
  void GatherNetworkList();
  void AddNetworkManagerFromType(const platform::TypeInfo<AnalyticsSDK>& type);
  AnalyticsSDK* FindNetworkInList(const std::string& specificNetwork);
};

}  // namespace TamsaSDK::AnalyticsModule
