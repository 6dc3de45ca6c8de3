/*
 * Registers the game's consent hook with the SDK core and reloads the game scene each time a
 * consent decision is reported back to it.
 */
#include "sdk/consent/TamsaUserConsentPopup.h"

#include "platform/Scenes.h"
#include "sdk/core/TamsaSDKCore.h"
#include "sdk/core/TmLog.h"

using TamsaSDK::TmLoggingFeature::TmLog;
using TamsaSDK::TmLoggingFeature::TmLogLevel;

void TamsaUserConsentPopup::Awake() { world().DontDestroyOnLoad(gameObject()); }

void TamsaUserConsentPopup::Start() {
  TamsaSDK::TamsaSDKCore* core = TamsaSDK::TamsaSDKCore::Instance();
  if (!core) {
    TmLog::Log("Can't SetProtocol : TamsaSDKCore is null", TmLogLevel::ERROR);
    return;
  }
  // ConsentLawAccepted may run before this call returns: when the stored decision needs no popup,
  // geolocation or tracking answer, it is applied at once.
  core->SetProtocol(this);
}

void TamsaUserConsentPopup::ConsentLawAccepted() {
  ++acceptedCount_;
  platform::SceneManager::LoadScene(kGameSceneIndex);
}

platform::GameObject* CreateConsentHook(platform::World& world) {
  platform::GameObject* hook = world.CreateObject("TamsaUserConsentPopup");
  hook->AddComponent<TamsaUserConsentPopup>();
  return hook;
}
