#include "sdk/modules/analytics/AnalyticsSDK.h"

#include "sdk/core/LogText.h"
#include "sdk/core/TmLog.h"

namespace TamsaSDK::AnalyticsModule {

using TmLoggingFeature::TmLog;
using TmLoggingFeature::TmLogLevel;

void AnalyticsSDK::StoreEvent(const std::string& eventName, const std::optional<Parameters>& parameters) {
  storedEvent.emplace_back(eventName, parameters);
}

void AnalyticsSDK::TrackStoreEvents() {
  TmLog::Log(Concat("[AnalyticsModule] Tracking Stored Events for network ", ID()), TmLogLevel::DEBUG);
  // Taken out first, so an event stored while replaying is kept for the next replay.
  std::vector<StoredEvent> events;
  events.swap(storedEvent);
  for (const auto& [name, parameters] : events) LogEvent(name, parameters);
}

void AnalyticsSDK::TrackEvent(const std::string& eventName, const std::optional<Parameters>& eventParam) {
  if (CheckIfNetworkAvailable()) {
    // Events kept from before the network was ready go first, so the order holds
    // even when the network became available before its own signal replayed them.
    if (!storedEvent.empty()) TrackStoreEvents();
    LogEvent(eventName, eventParam);
    return;
  }
  TmLog::Log(Concat("[AnalyticsModule] StoreEvent ", eventName, " for network ", ID()), TmLogLevel::DEBUG);
  StoreEvent(eventName, eventParam);
}

}  // namespace TamsaSDK::AnalyticsModule
