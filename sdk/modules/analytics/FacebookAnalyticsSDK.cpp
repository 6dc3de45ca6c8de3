#include "sdk/modules/analytics/FacebookAnalyticsSDK.h"

#include <memory>

#include "platform/app_events.h"
#include "platform/discovery.h"
#include "platform/scene.h"
#include "platform/time.h"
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
