/*
 * Drives the attribution client with an API key taken from the identifier holder. InitSDK fetches
 * the key and the other calls reuse it, so until a start has found one they log an error and do
 * nothing. The client is looked up again on each call, and the base class's bundle identifier
 * setter is defined here too.
 */
#include "sdk/modules/acquisition/TenjinSDK.h"

#include "platform/Attribution.h"
#include "platform/Discovery.h"
#include "platform/Log.h"
#include "sdk/core/LogText.h"
#include "sdk/core/TmLog.h"

namespace TamsaSDK::AcquisitionModule {

using TmLoggingFeature::TmLog;
using TmLoggingFeature::TmLogLevel;

BORER_REGISTER_TYPE(TamsaSDK::AcquisitionModule::AcquisitionSDK, TamsaSDK::AcquisitionModule::TenjinSDK,
                    "TamsaSDK.AcquisitionModule.TenjinSDK", 100);

void AcquisitionSDK::InitBundleID(const std::optional<std::string>& pIosBundle,
                                  const std::optional<std::string>& pAndroidBundle) {
  iosBundle = pIosBundle;
  androidBundle = pAndroidBundle;
  TmLog::Log(Concat("Acquisition Bundle ID iOS = ", iosBundle), TmLogLevel::DEBUG);
  TmLog::Log(Concat("Acquisition Bundle ID Android = ", androidBundle), TmLogLevel::DEBUG);
}

namespace {
std::shared_ptr<platform::AttributionClient> Client(const std::string& key) {
  return platform::AttributionClientFor(platform::World::Current(), key);
}
}  // namespace

void TenjinSDK::InitSDK() {
  if (InternalIDHolder* holder = IDHolder.get())
    apiKey = holder->GetID<std::string>("TenjinSDK", "API Key");
  else
    apiKey.reset();
  if (!apiKey) {
    TmLog::Log("Tenjin API Key: (null), unable to initialize SDK", TmLogLevel::ERROR);
    return;
  }
  auto client = Client(*apiKey);
  client->OptIn();
  client->Connect();
}

// Consent is not checked here; the acquisition module does that before forwarding. With parameters
// {"level": "3", "mode": "hard"}, in that order, only "3" is sent, so the caller's insertion order
// matters.
void TenjinSDK::TrackEvent(const std::string& event_name, const std::optional<TextParameters>& parameters) {
  if (!apiKey) {
    TmLog::Log("Tenjin API Key: (null), Can't send event", TmLogLevel::ERROR);
    return;
  }
  auto client = Client(*apiKey);
  // The service takes one value per event: the first parameter's, without its key.
  if (parameters && !parameters->empty())
    client->SendEvent(event_name, parameters->begin()->second);
  else
    client->SendEvent(event_name);
  platform::Debug::Log(Concat("DEBUG_TENJIN -> TrackEvent -> Tenjin Event ", event_name, " should be send"));
}

// The key is kept after opting out.
void TenjinSDK::OptOutSDK() {
  if (!apiKey) {
    TmLog::Log("Tenjin API Key: (null), unable to update SDK Consent", TmLogLevel::ERROR);
    return;
  }
  Client(*apiKey)->OptOut();
}

}  // namespace TamsaSDK::AcquisitionModule
