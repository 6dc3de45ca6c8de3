#include "sdk/modules/analytics/AnalyticsModule.h"

#include <typeindex>
#include <typeinfo>

#include "platform/AppEvents.h"
#include "platform/Discovery.h"
#include "platform/PendingAppEvents.h"
#include "platform/Scene.h"
#include "sdk/core/CallConsent.h"
#include "sdk/core/AttributeListFinder.h"
#include "sdk/core/LogText.h"
#include "sdk/core/TmLog.h"

namespace TamsaSDK::AnalyticsModule {

using TmLoggingFeature::TmLog;
using TmLoggingFeature::TmLogLevel;

BORER_REGISTER_TYPE(TamsaSDK::ModuleTemplate, TamsaSDK::AnalyticsModule::AnalyticsModule,
                    "TamsaSDK.AnalyticsModule.AnalyticsModule", 100);

void AnalyticsModule::ConsentUpdate(bool status) {
  TmLog::Log(Concat("[AnalyticsModule] Consent is ", status, " before module Initialization."), TmLogLevel::DEBUG);
  // Recorded so that a withdrawn consent stops the events of networks already started.
  SetConsentStatut(status);
  RecordCallConsent(platform::kAppEventsOutboxClient, status);
  if (status) {
    Init();
    return;
  }
  // A network still starting keeps the events it got and replays them once it is ready,
  // which would then be after the refusal: they are dropped now instead.
  for (const auto& network : networks) {
    if (network->storedEvent.empty()) continue;
    TmLog::Log(Concat("[AnalyticsModule] Consent withdrawn, dropping ", network->storedEvent.size(),
                      " stored events for network ", network->ID()),
               TmLogLevel::WARNING);
    network->storedEvent.clear();
  }
  // So are the events earlier runs kept for a later delivery, whether or not a network was started.
  platform::PendingAppEvents(world()).Discard();
}

void AnalyticsModule::Init() {
  GatherNetworkList();
  if (networks.empty()) {
    TmLog::Log("[AnalyticsModule] Trying to init networks with an empty network list.", TmLogLevel::WARNING);
    return;
  }
  // A copy: a network's start may reach back into the module.
  std::vector<std::shared_ptr<AnalyticsSDK>> list = networks;
  for (const auto& network : list) {
    TmLog::Log(Concat("[AnalyticsModule] Init network ", network->ID()), TmLogLevel::DEBUG);
    network->Init();
  }
}

void AnalyticsModule::GatherNetworkList() {
  for (const auto* type : AttributeListFinder::GetAllDerivedTypes<AnalyticsSDK>()) AddNetworkManagerFromType(*type);
}

void AnalyticsModule::AddNetworkManagerFromType(const platform::TypeInfo<AnalyticsSDK>& type) {
  // Every consent grant gathers again; a network type already listed is not added a
  // second time, or each event would be delivered once per grant.
  for (const auto& network : networks) {
    const AnalyticsSDK& listed = *network;  // typeid of a named object: nothing evaluated twice
    if (std::type_index(typeid(listed)) == type.type) return;
  }
  std::shared_ptr<AnalyticsSDK> network = type.Create();
  if (network) networks.push_back(std::move(network));
}

AnalyticsSDK* AnalyticsModule::FindNetworkInList(const std::string& specificNetwork) {
  for (const auto& network : networks)
    if (network->ID() == specificNetwork) return network.get();
  TmLog::Log(Concat("[AnalyticsModule] Didn't find specific network ", specificNetwork, " in the network list."),
             TmLogLevel::WARNING);
  return nullptr;
}

void AnalyticsModule::TrackEvent(const std::string& eventName, const std::optional<Parameters>& eventParam,
                                 const std::optional<std::string>& specificNetwork) {
  TmLog::Log(Concat("[AnalyticsModule] Tracking event ", eventName), TmLogLevel::INFOS);
  // The parameter dump concatenates every parameter, so it is only built when it will be written.
  if (TmLog::level == TmLogLevel::DEBUG) {
    if (eventParam) {
      std::string text;
      for (const auto& [key, value] : *eventParam) text += Concat(" (", key, ",", ToText(value), ") ");
      TmLog::Log(Concat("[AnalyticsModule] Event params:", text), TmLogLevel::DEBUG);
    } else {
      TmLog::Log("[AnalyticsModule] Event without parameters", TmLogLevel::INFOS);
    }
  }
  if (networks.empty()) {
    TmLog::Log("[AnalyticsModule] Trying to track an event with no network in the network list.", TmLogLevel::WARNING);
    return;
  }
  // Networks started under an earlier grant stay started; while consent is withdrawn their events are dropped.
  if (!ConsentStatut()) {
    TmLog::Log(Concat("[AnalyticsModule] Consent withdrawn, dropping event ", eventName), TmLogLevel::WARNING);
    return;
  }
  if (specificNetwork) {
    TmLog::Log(Concat("[AnalyticsModule] Event have specific network: ", specificNetwork), TmLogLevel::INFOS);
    AnalyticsSDK* network = FindNetworkInList(*specificNetwork);
    if (!network) return;
    TmLog::Log(Concat("[AnalyticsModule] Tracking event on specific network ",
                      AttributeListFinder::FullTypeName<AnalyticsSDK>(*network)),
               TmLogLevel::INFOS);
    network->TrackEvent(eventName, eventParam);
    return;
  }
  std::vector<std::shared_ptr<AnalyticsSDK>> list = networks;
  for (const auto& network : list) {
    TmLog::Log(Concat("[AnalyticsModule] Tracking event on network ",
                      AttributeListFinder::FullTypeName<AnalyticsSDK>(*network)),
               TmLogLevel::INFOS);
    network->TrackEvent(eventName, eventParam);
  }
}

}  // namespace TamsaSDK::AnalyticsModule
