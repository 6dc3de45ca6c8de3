// The first scene: the SDK's object (core, identifier holder, modules,
// consent and tracking features) and the game's consent hook, which loads the
// game scene once consent is settled. Also the headless answers to the
// consent popups and the SDK's part of the run summary.
#include "app/scenes/Headless.h"
#include "app/scenes/Program.h"
#include "platform/Resources.h"
#include "platform/HttpClient.h"
#include "sdk/consent/ConsentResources.h"
#include "sdk/consent/ConsentSettings.h"
#include "sdk/consent/HeadlessConsent.h"
#include "sdk/consent/TamsaUserConsentPopup.h"
#include "sdk/core/IDHolder.h"
#include "sdk/core/SdkObject.h"
#include "sdk/core/TamsaSDKCore.h"
#include "sdk/core/TmLog.h"

namespace borer {

namespace {

std::optional<TamsaSDK::LawBehaviour> LawBehaviourFromName(const std::string& name) {
  using TamsaSDK::LawBehaviour;
  for (LawBehaviour b : {LawBehaviour::DEFAULT, LawBehaviour::GDPR, LawBehaviour::CCPA})
    if (name == TamsaSDK::LawBehaviourName(b)) return b;
  return std::nullopt;
}

// The core's settings from the configuration; false with `error` for a name
// that is not one of the enumerations' values.
bool ReadSdkSettings(const Config& config, TamsaSDK::SdkSettings* out, std::string* error) {
  const std::string level = config.String("TamsaSDKCore", "logLevel", "INFOS");
  auto parsedLevel = TamsaSDK::TmLoggingFeature::TmLogLevelFromName(level);
  if (!parsedLevel) {
    *error = "configuration: \"TamsaSDKCore.logLevel\" must be ERROR, WARNING, INFOS or DEBUG, not \"" + level + "\"";
    return false;
  }
  const std::string law = config.String("TamsaSDKCore", "forcedLaw", "DEFAULT");
  auto parsedLaw = LawBehaviourFromName(law);
  if (!parsedLaw) {
    *error = "configuration: \"TamsaSDKCore.forcedLaw\" must be DEFAULT, GDPR or CCPA, not \"" + law + "\"";
    return false;
  }
  out->logLevel = *parsedLevel;
  out->forcedLaw = *parsedLaw;
  out->forceGrantConsent = config.Bool("TamsaSDKCore", "forceGrantConsent", true);
  return true;
}

ConsentSettings ReadConsentSettings(const Config& config) {
  ConsentSettings s;
  s.geolocationEndpoint = config.String("Consent", "geolocationEndpoint", s.geolocationEndpoint);
  s.privacyPolicyUrl = config.String("Consent", "privacyPolicyUrl", s.privacyPolicyUrl);
  s.consentLibraryName = config.String("Consent", "consentLibraryName", s.consentLibraryName);
  return s;
}

}  // namespace

bool ReadWebSettings(const Config& config, platform::HttpSettings* out, std::string* error) {
  // A timeout of 0 or below means "wait for ever" to libcurl, and the first scene waits for
  // the geolocation answer: each must be above 0 and, with every redirect and byte of the
  // answer counted, within the longest wait the start may take.
  platform::HttpSettings web;
  for (auto [field, target] : {std::pair{"connectTimeoutMs", &web.connectTimeoutMs},
                               std::pair{"totalTimeoutMs", &web.totalTimeoutMs}}) {
    const platform::Json* value = config.Value("Web", field);
    if (!value) continue;
    long long ms = 0;  // 0 stands for anything out of range, a fraction included
    if (value->is_number_unsigned()) {
      ms = value->get<unsigned long long>() <= static_cast<unsigned long long>(platform::kMaxWebTimeoutMs)
               ? value->get<long long>()
               : 0;
    } else if (value->is_number_integer()) {
      ms = value->get<long long>();
    }
    if (ms <= 0 || ms > platform::kMaxWebTimeoutMs) {
      *error = std::string("configuration: \"Web.") + field + "\" must be from 1 to " +
               std::to_string(platform::kMaxWebTimeoutMs) + " milliseconds, not " + value->dump();
      return false;
    }
    *target = static_cast<long>(ms);
  }
  *out = web;
  return true;
}

bool RegisterSdkContent(platform::World& world, const Config& config, const std::string& assetsDir,
                        std::string* error) {
  TamsaSDK::SdkSettings settings;
  if (!ReadSdkSettings(config, &settings, error)) return false;
  std::string assetError;
  if (!TamsaSDK::RegisterIdentifierAsset(world.resources(), assetsDir + "/TmIDHolder.json", &assetError)) {
    *error = "identifier asset: " + assetError;
    return false;
  }
  RegisterConsentResources(world.resources(), ReadConsentSettings(config));
  return true;
}

void BuildFirstScene(platform::World& world, const Config& config) {
  TamsaSDK::SdkSettings settings;
  std::string error;
  if (!ReadSdkSettings(config, &settings, &error)) platform::Debug::LogError(error);  // checked at start-up
  TamsaSDK::BuildSdkObject(world, settings);
  CreateConsentHook(world);
}

void AddSdkSummary(platform::World& world, platform::Json& summary) {
  summary["sdk"] = TamsaSDK::SdkSummary(world);
  std::string error;
  auto consent = headless_consent::ReadConsentSummary(world, &error);
  summary["consent"] = consent ? *consent : platform::Json(nullptr);
  // An open popup means no answer is in force yet, whatever an older file says.
  if (headless_consent::IsConsentPopupOpen(world)) {
    if (!consent) summary["consent"] = {{"law", nullptr}, {"modules", nullptr}};
    summary["consent"]["status"] = "pending";
  }
  summary["geolocationRequests"] = headless_consent::GeolocationRequestCount(world);
  summary["outbox"] = headless_consent::OutboxSummary(world);
}

std::vector<std::string> ConsentModuleNames(platform::World& world) {
  std::vector<std::string> names;
  for (platform::Component* c : world.Components())
    if (auto* module = dynamic_cast<TamsaSDK::ModuleWithConsent*>(c)) names.push_back(module->Identifier());
  return names;
}

void HeadlessPlayer::AfterFrame(platform::World& world) {
  using headless_consent::PopupAnswer;
  if (answers_.consent == "accept" && !consentAnswered_ && headless_consent::IsConsentPopupOpen(world)) {
    PopupAnswer a = headless_consent::AnswerConsentPopup(world);
    if (a == PopupAnswer::Answered) consentAnswered_ = true;
    if (a == PopupAnswer::Refused) {
      platform::Debug::LogWarning("The consent popup refused the headless answer");
      consentAnswered_ = true;
    }
  }
  if (answers_.optOut.empty() || optOutAnswered_) return;
  if (!optOutTriggered_ && world.activeSceneIndex() == kGameScene) {
    if (auto* core = TamsaSDK::TamsaSDKCore::Instance()) {
      core->TriggerOptOut();
      optOutTriggered_ = true;
    }
    return;
  }
  if (optOutTriggered_ && headless_consent::IsOptOutPopupOpen(world)) {
    PopupAnswer a = headless_consent::AnswerOptOutPopup(world, answers_.optOut);
    if (a == PopupAnswer::Answered || a == PopupAnswer::Refused) optOutAnswered_ = true;
  }
}

}  // namespace borer
