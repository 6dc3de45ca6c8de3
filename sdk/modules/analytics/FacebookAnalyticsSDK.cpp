#include "sdk/modules/analytics/FacebookAnalyticsSDK.h"

#include <memory>

#include "platform/AppEvents.h"
#include "platform/PendingAppEvents.h"
#include "platform/Discovery.h"
#include "platform/Scene.h"
#include "platform/Time.h"
#include "sdk/core/LogText.h"
#include "sdk/core/TmLog.h"

namespace TamsaSDK::AnalyticsModule {

using TmLoggingFeature::TmLog;
using TmLoggingFeature::TmLogLevel;

BORER_REGISTER_TYPE(TamsaSDK::AnalyticsModule::AnalyticsSDK, TamsaSDK::AnalyticsModule::FacebookAnalyticsSDK,
                    "TamsaSDK.AnalyticsModule.FacebookAnalyticsSDK", 100);

namespace {
std::shared_ptr<platform::AppEventsClient> Client() { return platform::AppEventsClientFor(platform::World::Current()); }
}  // namespace

bool FacebookAnalyticsSDK::CheckIfNetworkAvailable() {
  const bool initialized = Client()->IsInitialized();
  TmLog::Log(Concat("[AnalyticsModule] Facebook checking if network available: ", initialized), TmLogLevel::DEBUG);
  return initialized;
}

void FacebookAnalyticsSDK::Init() {
  // The network exists only once consent for analytics is granted: from then on the events
  // kept by earlier runs may be delivered, ahead of this run's.
  LoadEarlierRunsEvents();
  auto client = Client();
  if (client->IsInitialized()) {
    TmLog::Log("[AnalyticsModule] FacebookAnalytics was already initialized, Activating App.", TmLogLevel::INFOS);
    ActivateAppOnce(*client);
    if (!storedEvent.empty()) TrackStoreEvents();
    return;
  }
  TmLog::Log("[AnalyticsModule] FacebookAnalytics-> Init", TmLogLevel::INFOS);
  // The client answers on a later frame; the network may be gone by then.
  std::weak_ptr<AnalyticsSDK> self = weak_from_this();
  client->Init(
      [self] {
        if (auto network = std::static_pointer_cast<FacebookAnalyticsSDK>(self.lock())) network->InitCallback();
      },
      [self](bool isGameShown) {
        if (auto network = std::static_pointer_cast<FacebookAnalyticsSDK>(self.lock())) network->OnHideUnity(isGameShown);
      });
}

void FacebookAnalyticsSDK::InitCallback() {
  auto client = Client();
  if (!client->IsInitialized()) {
    TmLog::Log("[AnalyticsModule] Failed to initialize the Facebook SDK", TmLogLevel::WARNING);
    return;
  }
  TmLog::Log("[AnalyticsModule] FB is Initialized, Activating FB", TmLogLevel::INFOS);
  ActivateAppOnce(*client);
  // The events that arrived while the client was starting are delivered now, once.
  if (!storedEvent.empty()) TrackStoreEvents();
}

void FacebookAnalyticsSDK::ActivateAppOnce(platform::AppEventsClient& client) {
  // An activation counts one start of the app for the daily users: a consent decision applied
  // again in the same run (another SetProtocol, an opt-out popup) is not another start.
  if (activated_) {
    TmLog::Log("[AnalyticsModule] App already activated in this run", TmLogLevel::DEBUG);
    return;
  }
  activated_ = true;
  client.ActivateApp();
}

void FacebookAnalyticsSDK::LoadEarlierRunsEvents() {
  if (earlierEventsLoaded_) return;
  earlierEventsLoaded_ = true;
  platform::PendingAppEvents pending(platform::World::Current());
  std::vector<platform::PendingAppEvents::Event> kept = pending.Load();
  if (kept.empty()) {
    // A delivery killed after its last event leaves a file whose events all reached the
    // client: it goes now, before this run's own events could be taken for its.
    pending.Discard();
    return;
  }
  TmLog::Log(Concat("[AnalyticsModule] ", kept.size(), " events kept by an earlier run for network ", ID()),
             TmLogLevel::DEBUG);
  std::vector<StoredEvent> events;
  for (auto& e : kept)
    events.emplace_back(std::move(e.name), e.parameters ? std::optional<Parameters>(ParametersFromJson(*e.parameters))
                                                        : std::nullopt);
  events.insert(events.end(), storedEvent.begin(), storedEvent.end());
  storedEvent = std::move(events);
}

void FacebookAnalyticsSDK::StoreEvent(const std::string& eventName, const std::optional<Parameters>& parameters) {
  AnalyticsSDK::StoreEvent(eventName, parameters);
  std::optional<platform::AppEventParameters> json;
  if (parameters) json = ToJson(*parameters);
  platform::PendingAppEvents(platform::World::Current()).Append(eventName, json);
}

void FacebookAnalyticsSDK::TrackStoreEvents() {
  TmLog::Log(Concat("[AnalyticsModule] Tracking Stored Events for network ", ID()), TmLogLevel::DEBUG);
  // Taken out first, so an event stored while replaying is kept for the next replay.
  std::vector<StoredEvent> events;
  events.swap(storedEvent);
  platform::PendingAppEvents(platform::World::Current()).Deliver(events.size(), [&](std::size_t i) {
    LogEvent(events[i].first, events[i].second);
  });
}

void FacebookAnalyticsSDK::LogEvent(const std::string& eventName, const std::optional<Parameters>& eventParam) {
  TmLog::Log(Concat("[AnalyticsModule] Facebook-> LogEvent ", eventName, eventParam ? " with params." : " without params."),
             TmLogLevel::DEBUG);
  std::optional<platform::AppEventParameters> parameters;
  if (eventParam) parameters = ToJson(*eventParam);
  Client()->LogAppEvent(eventName, std::nullopt, parameters);
}

void FacebookAnalyticsSDK::OnHideUnity(bool isGameShown) {
  if (isGameShown) {
    TmLog::Log("Facebook OnHideHalvo override, setting timeScale to 1", TmLogLevel::DEBUG);
    platform::Time::SetTimeScale(1);
  } else {
    TmLog::Log("Facebook OnHideHalvo override, setting timeScale to 0", TmLogLevel::DEBUG);
    platform::Time::SetTimeScale(0);
  }
}

}  // namespace TamsaSDK::AnalyticsModule
