// The first scene: the SDK's object (core, identifier holder, modules,
// consent and tracking features) and the game's consent hook, which loads the
// game scene once consent is settled. Also the headless answers to the
// consent popups and the SDK's part of the run summary.
#include "app/Headless.h"
#include "app/Program.h"
#include "platform/resources.h"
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

// The match is exact, case included; a name outside the three listed values gives nullopt, which
// ReadSdkSettings turns into an error.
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
  // Written only after both names have parsed, so a failed call leaves `out` as the caller set it
  // up.
  out->logLevel = *parsedLevel;
  out->forcedLaw = *parsedLaw;
  out->forceGrantConsent = config.Bool("TamsaSDKCore", "forceGrantConsent", true);
  return true;
}

ConsentSettings ReadConsentSettings(const Config& config) {
  ConsentSettings s;
  // Each field passes its present value as the fallback, so the defaults live in ConsentSettings
  // alone.
  s.geolocationEndpoint = config.String("Consent", "geolocationEndpoint", s.geolocationEndpoint);
  s.privacyPolicyUrl = config.String("Consent", "privacyPolicyUrl", s.privacyPolicyUrl);
  s.consentLibraryName = config.String("Consent", "consentLibraryName", s.consentLibraryName);
  return s;
}

}  // namespace

// The settings parsed here are dropped: the call checks the names at start-up, and BuildFirstScene
// reads them again when the scene is built. Both failure returns come before the consent resources
// are registered.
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
  // A failed read leaves `settings` at its own defaults, and the scene is still built with those.
  if (!ReadSdkSettings(config, &settings, &error)) platform::Debug::LogError(error);  // checked at start-up
  TamsaSDK::BuildSdkObject(world, settings);
  CreateConsentHook(world);
}

void AddSdkSummary(platform::World& world, platform::Json& summary) {
  summary["sdk"] = TamsaSDK::SdkSummary(world);
  std::string error;
  auto consent = headless_consent::ReadConsentFileSummary(world.dataFolder(), &error);
  // JSON null when no consent summary could be read, so the key is present either way.
  summary["consent"] = consent ? *consent : platform::Json(nullptr);
  summary["geolocationRequests"] = headless_consent::GeolocationRequestCount(world);
}

// Called between frames, it keeps its progress in consentAnswered_, optOutTriggered_ and
// optOutAnswered_. The consent part never returns early, so the opt-out part gets its turn in the
// same call.
void HeadlessPlayer::AfterFrame(platform::World& world) {
  using headless_consent::PopupAnswer;
  if (options_.consent == "accept" && !consentAnswered_ && headless_consent::IsConsentPopupOpen(world)) {
    PopupAnswer a = headless_consent::AnswerConsentPopup(world);
    if (a == PopupAnswer::Answered) consentAnswered_ = true;
    // A refusal sets the flag too, so the warning is logged once. A result other than these two
    // leaves it clear, and the next frame tries again.
    if (a == PopupAnswer::Refused) {
      platform::Debug::LogWarning("The consent popup refused the headless answer");
      consentAnswered_ = true;
    }
  }
  if (options_.optOut.empty() || optOutAnswered_) return;
  // Waits for the game scene. Without a core instance the flag stays clear, so the trigger is
  // tried again next frame.
  if (!optOutTriggered_ && world.activeSceneIndex() == kGameScene) {
    if (auto* core = TamsaSDK::TamsaSDKCore::Instance()) {
      core->TriggerOptOut();
      optOutTriggered_ = true;
    }
    // Leaves the answer to a later frame even when the trigger has just been pulled.
    return;
  }
  if (optOutTriggered_ && headless_consent::IsOptOutPopupOpen(world)) {
    PopupAnswer a = headless_consent::AnswerOptOutPopup(world, options_.optOut);
    // A refusal ends the attempts as well; with another result the popup is tried again next
    // frame.
    if (a == PopupAnswer::Answered || a == PopupAnswer::Refused) optOutAnswered_ = true;
  }
}

}  // namespace borer
