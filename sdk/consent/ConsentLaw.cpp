#include "sdk/consent/ConsentLaw.h"

#include "platform/Discovery.h"
#include "platform/Resources.h"
#include "sdk/consent/ConsentPopups.h"
#include "sdk/consent/ConsentResources.h"
#include "sdk/core/LogText.h"
#include "sdk/core/TmLog.h"

using TamsaSDK::Concat;
using TamsaSDK::TmLoggingFeature::TmLog;
using TamsaSDK::TmLoggingFeature::TmLogLevel;

// The consent feature finds the laws by type and creates them by class name.
BORER_REGISTER_TYPE(ConsentLaw, CCPAConsentLaw, "CCPAConsentLaw", 100);
BORER_REGISTER_TYPE(ConsentLaw, GDPRConsentLaw, "GDPRConsentLaw", 200);

namespace {

// Instantiates the popup template at the origin with no parent, hands it the callback and
// the map, and brings it in front of its siblings.
template <class Popup>
void ShowPopup(const char* path, const ConsentsUpdatedCallback& callback,
               std::shared_ptr<ModuleConsentMap> modules) {
  const platform::Template* tmpl = platform::LoadTemplate(path);
  if (!tmpl) {
    TmLog::Log(Concat("Can't display consent popup: no template ", path), TmLogLevel::ERROR);
    return;
  }
  platform::GameObject* object = platform::Instantiate(tmpl, platform::Vector3{}, platform::Quaternion{}, nullptr);
  if (!object) return;
  if (Popup* popup = object->GetComponent<Popup>()) {
    popup->Init(callback, std::move(modules));
  } else {
    TmLog::Log(Concat("Can't display consent popup: template ", path, " has no popup component"),
               TmLogLevel::ERROR);
  }
  object->transform().SetAsLastSibling();
}

}  // namespace

void GDPRConsentLaw::DisplayConsentPopup(std::shared_ptr<ModuleConsentMap> currentModuleConsents) {
  ShowPopup<GDPRConsentPopup>(kGDPRCanvasPath, updateCallback, std::move(currentModuleConsents));
}

void GDPRConsentLaw::DisplayOptOutPopup(std::shared_ptr<ModuleConsentMap> currentModuleConsents) {
  ShowPopup<GDPROptOutPopup>(kGDPROptOutCanvasPath, updateCallback, std::move(currentModuleConsents));
}

void CCPAConsentLaw::DisplayConsentPopup(std::shared_ptr<ModuleConsentMap> currentModuleConsents) {
  // Under an opt-out law the modules may run until the user opts out, and the user can do so
  // later through the opt-out popup. Answering here keeps the flow from waiting for a popup
  // that does not exist, which would leave the game on its first scene for ever.
  if (!currentModuleConsents) return;
  for (auto& entry : *currentModuleConsents) entry.second = true;
  TmLog::Log("CCPA consent granted without popup: the user can opt out later", TmLogLevel::DEBUG);
  // A copy: the answer may run the whole apply chain, which can replace this law object.
  ConsentsUpdatedCallback callback = updateCallback;
  if (callback) callback(std::move(currentModuleConsents), ConsentData::Status::OPTIN);
}

void CCPAConsentLaw::DisplayOptOutPopup(std::shared_ptr<ModuleConsentMap> currentModuleConsents) {
  // The per-module opt-out screen is law-neutral: it lets the user withdraw what CCPA granted.
  ShowPopup<GDPROptOutPopup>(kGDPROptOutCanvasPath, updateCallback, std::move(currentModuleConsents));
}
