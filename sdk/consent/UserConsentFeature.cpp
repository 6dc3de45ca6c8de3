#include "sdk/consent/UserConsentFeature.h"

// Placeholder definitions so that the core compiles against the interface; the flow follows.
namespace TamsaSDK {
const char* LawBehaviourName(LawBehaviour law) {
  switch (law) {
    case LawBehaviour::DEFAULT: return "DEFAULT";
    case LawBehaviour::GDPR: return "GDPR";
    case LawBehaviour::CCPA: return "CCPA";
  }
  return "";
}
}  // namespace TamsaSDK

namespace TamsaSDK::UserConsentFeature {
UserConsentFeature::UserConsentFeature() = default;
UserConsentFeature::~UserConsentFeature() = default;
void UserConsentFeature::Awake() {}
void UserConsentFeature::Start() {}
void UserConsentFeature::InitModuleList(const std::vector<ModuleWithConsent*>&, bool, LawBehaviour) {}
void UserConsentFeature::AddModule(ModuleWithConsent*) {}
void UserConsentFeature::SetProtocol(ConsentLawProtocol* p) { protocol_ = p; }
void UserConsentFeature::TriggerOptOutPopup() {}
void UserConsentFeature::UpdateOpt(std::shared_ptr<ModuleConsentMap>, ConsentData::Status) {}
void UserConsentFeature::AuthorizationReceived(AuthorizationStatus, const std::string&) {}
std::vector<std::string> UserConsentFeature::managedLawNames() const { return {}; }
}  // namespace TamsaSDK::UserConsentFeature
