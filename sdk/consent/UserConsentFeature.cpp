#include "sdk/consent/UserConsentFeature.h"

#include "platform/Preferences.h"
#include "sdk/consent/ConsentFileManager.h"
#include "sdk/consent/IPGeolocationRequest.h"
#include "sdk/core/AttributeListFinder.h"
#include "sdk/core/LogText.h"
#include "sdk/core/ModuleTemplate.h"
#include "sdk/core/TmLog.h"

using TamsaSDK::Concat;
using TamsaSDK::TmLoggingFeature::TmLog;
using TamsaSDK::TmLoggingFeature::TmLogLevel;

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

namespace {
using Status = ConsentData::Status;
constexpr const char* kNoLaw = "NONE";
constexpr const char* kLawClassSuffix = "ConsentLaw";
constexpr const char* kFirstPopupDisplayKey = "FIRST_IDFA_POPUP_DISPLAY";
constexpr const char* kPopupClosedKey = "IDFA_POPUP_CLOSED";
}  // namespace

UserConsentFeature::UserConsentFeature() = default;
UserConsentFeature::~UserConsentFeature() = default;

void UserConsentFeature::Awake() {
  world().DontDestroyOnLoad(gameObject());
  managedLaw_ = AttributeListFinder::GetAllDerivedTypes<ConsentLaw>();
  managedLawFilled_ = true;
}

void UserConsentFeature::Start() { EnsureConsentFileLoaded(); }

// The consent file must be merged into the record before consent is first processed: a
// returning user decided on the values InitModuleList prepared would get the forced grant,
// and the file read would then overwrite the record after the decision. The engine runs the
// feature's start step and the game hook's start step (which calls SetProtocol) in creation
// order, which only happens to put the feature first. So the read is done here, once, by
// whichever comes first: the start step, or ProcessConsent. It cannot be done at creation,
// because InitModuleList runs after creation and its forced grant must not override the file.
void UserConsentFeature::EnsureConsentFileLoaded() {
  if (fileLoaded_) return;
  fileLoaded_ = true;
  TmLog::Log(Concat("Start UserConsent = ManagedLaw is null ? ", !managedLawFilled_), TmLogLevel::DEBUG);
  for (const auto* law : managedLaw_)
    TmLog::Log(Concat("Variable Find with ConsentLaw Type = ", law->fullName), TmLogLevel::DEBUG);
  // Before anything is saved in this run: what an interrupted save of an earlier run left.
  ConsentFileManager::RemoveStaleTemporaryFiles();
  ConsentFileManager::LoadConsent(userData_);
}

std::vector<std::string> UserConsentFeature::managedLawNames() const {
  std::vector<std::string> names;
  for (const auto* law : managedLaw_) names.push_back(law->shortName);
  return names;
}

void UserConsentFeature::InitModuleList(const std::vector<ModuleWithConsent*>& templates, bool grantFullConsent,
                                        LawBehaviour lawForTest) {
  bool grant = false;
  if (OldVersionChecker::WasGDPRCompliant() || grantFullConsent) {
    TmLog::Log("UserConsentModule initialize with full Consent", TmLogLevel::DEBUG);
    ForceGrantConsent();
    grant = true;
  }
  SetConsentLawBehaviour(lawForTest);
  for (ModuleWithConsent* module : templates) {
    if (!module) {
      TmLog::Log("Module is null", TmLogLevel::DEBUG);
      continue;
    }
    AddModule(module);
    userData_.ModuleStatus()->insert(module->Identifier(), grant);
  }
  if (protocol_) {
    ProcessConsent();
  } else {
    TmLog::Log("Protocol not set yet. ProcessConsent will be called when SetProtocol is called", TmLogLevel::WARNING);
  }
}

void UserConsentFeature::AddModule(ModuleWithConsent* module) {
  if (!module) return;
  modulesList_.insert_or_assign(module->Identifier(), platform::Ref<ModuleWithConsent>(module));
}

void UserConsentFeature::ForceGrantConsent() {
  userData_.SetConsentStatus(Status::OPTIN);
  userData_.SetApplicableLaw(kNoLaw);
}

void UserConsentFeature::SetConsentLawBehaviour(LawBehaviour law) {
  if (law == LawBehaviour::DEFAULT || !userData_.ApplicableLaw().empty()) {
    TmLog::Log("Law behaviour is DEFAULT or user already has law set", TmLogLevel::DEBUG);
    return;
  }
  userData_.SetApplicableLaw(LawBehaviourName(law));
}

void UserConsentFeature::SetProtocol(ConsentLawProtocol* pProtocol) {
  protocol_ = pProtocol;
  ProcessConsent();
}

void UserConsentFeature::ProcessConsent() {
  EnsureConsentFileLoaded();
  if (userData_.ApplicableLaw().empty() && userData_.ConsentStatus() != Status::OPTIN) {
    ProcessGeolocationRequest();
  } else {
    ManageConsentLaw();
  }
}

void UserConsentFeature::ProcessGeolocationRequest() {
  auto* request = gameObject()->AddComponent<IPGeolocation::IPGeolocationRequest>();
  ++geolocationRequests_;
  // The request may answer after this feature is gone; then nobody hears it.
  request->GeolocateUser(
      platform::WhileAlive(this,
                           [](UserConsentFeature& self, IPGeolocation::IPLocApplicableLaw answer) {
                             TmLog::Log(Concat("Law detected with Geolocation : ", answer.law), TmLogLevel::INFOS);
                             self.userData_.SetApplicableLaw(answer.law);
                             ConsentFileManager::SaveConsent(self.userData_);
                             self.ManageConsentLaw();
                           }),
      platform::WhileAlive(this, [](UserConsentFeature& self, std::string /*error*/) {
        TmLog::Log("Can't get Geolocation from server", TmLogLevel::WARNING);
        self.ManageConsentLaw();
      }));
}

void UserConsentFeature::ManageConsentLaw() {
  std::string className = userData_.ApplicableLaw() + kLawClassSuffix;
  bool managed = IsLawManagedInBundle(className);
  if (userData_.ApplicableLaw() == kNoLaw) {
    TmLog::Log("No Law concerned for this user", TmLogLevel::DEBUG);
    ForceGrantConsent();
    UpdateModuleStatusAfterForceGrantConsent();
  }
  if (managed && userData_.ConsentStatus() == Status::UNKNOWN) {
    TmLog::Log(Concat("ClassName: ", className), TmLogLevel::INFOS);
    std::shared_ptr<ConsentLaw> law = CreateLaw(className);
    applicableLaw_ = law;
    if (law) {
      BindLaw(*law);
      // `law` keeps the object alive even if the popup answers at once and the answer
      // leads to a new decision that replaces applicableLaw_.
      law->DisplayConsentPopup(userData_.ModuleStatus());
    }
    TmLog::Log("User consent set to UNKNOWN", TmLogLevel::INFOS);
    return;
  }
  UpdateOpt(userData_.ModuleStatus(), userData_.ConsentStatus());
}

bool UserConsentFeature::IsLawManagedInBundle(const std::string& userLaw) {
  TmLog::Log(Concat("managedLaw is null ? ", !managedLawFilled_), TmLogLevel::DEBUG);
  bool result = false;
  for (const auto* law : managedLaw_) {
    if (userLaw != kLawClassSuffix && userLaw == law->shortName) {
      TmLog::Log(Concat("Law ", userLaw, " is managed in Bundle"), TmLogLevel::INFOS);
      result = true;
    }
  }
  return result;
}

std::shared_ptr<ConsentLaw> UserConsentFeature::CreateLaw(const std::string& className) {
  if (className == kLawClassSuffix) return nullptr;
  for (const auto* law : managedLaw_)
    if (law->shortName == className) return std::shared_ptr<ConsentLaw>(law->Create());
  return nullptr;
}

void UserConsentFeature::BindLaw(ConsentLaw& law) {
  // A popup may outlive the feature's component; then its answer has nobody to go to.
  law.SetCallback(platform::WhileAlive(this, &UserConsentFeature::UpdateOpt));
}

void UserConsentFeature::UpdateModuleStatusAfterForceGrantConsent() {
  auto granted = std::make_shared<ModuleConsentMap>();
  for (const auto& entry : *userData_.ModuleStatus()) granted->insert(entry.first, true);
  userData_.SetModuleStatus(std::move(granted));
}

void UserConsentFeature::UpdateOpt(std::shared_ptr<ModuleConsentMap> modulesConsent, Status status) {
  if (!modulesConsent) modulesConsent = userData_.ModuleStatus();
  IDFATrackerFeature* tracker = GetComponent<IDFATrackerFeature>();
  if (status == Status::OPTIN && tracker) {
    TmLog::Log("[IDFA Module] IDFA Process asked, call IDFATrackerFeature", TmLogLevel::INFOS);
    UseIDFAFeature(tracker, std::move(modulesConsent), Status::OPTIN);
  } else {
    TmLog::Log("[IDFA Module] IDFA Process not ask, call directly LaunchUpdateConsent", TmLogLevel::INFOS);
    LaunchUpdateConsent(std::move(modulesConsent), status);
  }
}

void UserConsentFeature::UseIDFAFeature(IDFATrackerFeature* idfaTrackingFeature,
                                        std::shared_ptr<ModuleConsentMap> modulesConsent, Status status) {
  savedModulesConsent_ = std::move(modulesConsent);
  savedStatus_ = status;
  idfaTrackingFeature->SetIDFAInternal(this);
  idfaTrackingFeature->EnableIDFATracking(false);
}

void UserConsentFeature::AuthorizationReceived(AuthorizationStatus /*status*/, const std::string& /*idfa*/) {
  TmLog::Log("[IDFA Module] In UserConsentFeature, in AuthorizationReceived", TmLogLevel::INFOS);
  platform::PreferenceStore& prefs = world().preferences();
  if (prefs.GetInt(kFirstPopupDisplayKey, 0) == 1 && prefs.GetInt(kPopupClosedKey, 0) == 0) {
    prefs.SetInt(kPopupClosedKey, 1);
    prefs.Save();
    TmLog::Log("Set IDFA_POPUP_CLOSED to 1", TmLogLevel::DEBUG);
  }
  if (!savedModulesConsent_) {
    // An answer that no opt-in asked for (the stored status handed back on a later run):
    // there is no parked decision to apply.
    TmLog::Log("[IDFA Module] No consent answer waiting for the authorization", TmLogLevel::WARNING);
    return;
  }
  LaunchUpdateConsent(savedModulesConsent_, savedStatus_);
}

void UserConsentFeature::LaunchUpdateConsent(std::shared_ptr<ModuleConsentMap> modulesConsent, Status status) {
  ModuleConsentMap pruned = *modulesConsent;
  bool changed = false;
  // A snapshot: a module told of its consent may not change the map being walked.
  const ModuleConsentMap walk = *modulesConsent;
  for (const auto& [key, value] : walk) {
    if (CheckIfModuleRemoved(key)) {
      RemoveModuleFromUserData(pruned, key);
      changed = true;
    } else {
      UpdateModuleConsent(key, value);
    }
  }
  if (changed) {
    TmLog::Log("Module list changed. Need to update UserData with updated Dictionary", TmLogLevel::INFOS);
    userData_.SetModuleStatus(std::make_shared<ModuleConsentMap>(std::move(pruned)));
  } else {
    TmLog::Log("Module list did not changed", TmLogLevel::INFOS);
  }
  userData_.SetConsentStatus(status);
  ConsentFileManager::SaveConsent(userData_);
  if (ConsentLawProtocol* protocol = protocol_.get()) {
    protocol->ConsentLawAccepted();
  } else {
    TmLog::Log("You need to use SetProtocol(ConsentLawProtocol protocol) to process consent", TmLogLevel::WARNING);
  }
}

bool UserConsentFeature::CheckIfModuleRemoved(const std::string& module_key) {
  bool registered = modulesList_.contains(module_key);
  TmLog::Log(Concat("Module ", module_key,
                    registered ? " is still here. No need to delete it"
                               : " got removed. Need to delete it from SaveFile and userData"),
             TmLogLevel::DEBUG);
  return !registered;
}

void UserConsentFeature::UpdateModuleConsent(const std::string& module, bool consent) {
  if (const platform::Ref<ModuleWithConsent>* ref = modulesList_.get(module))
    if (ModuleWithConsent* m = ref->get()) m->ConsentUpdate(consent);
}

void UserConsentFeature::RemoveModuleFromUserData(ModuleConsentMap& moduleConsentList,
                                                  const std::string& module_to_remove) {
  if (!moduleConsentList.contains(module_to_remove)) return;
  TmLog::Log(Concat("Remove ", module_to_remove, " from user_data"), TmLogLevel::DEBUG);
  moduleConsentList.erase(module_to_remove);
}

void UserConsentFeature::TriggerOptOutPopup() {
  const std::string& lawName = userData_.ApplicableLaw();
  if (lawName == kNoLaw) return;
  if (!applicableLaw_) {
    std::shared_ptr<ConsentLaw> law = CreateLaw(lawName + kLawClassSuffix);
    if (!law) {
      // No law class: an unknown law, or none after a failed geolocation. Nothing to show.
      TmLog::Log(Concat("No opt-out popup for law \"", lawName, "\""), TmLogLevel::DEBUG);
      return;
    }
    BindLaw(*law);
    applicableLaw_ = std::move(law);
  }
  std::shared_ptr<ConsentLaw> law = applicableLaw_;
  law->DisplayOptOutPopup(userData_.ModuleStatus());
}

}  // namespace TamsaSDK::UserConsentFeature
