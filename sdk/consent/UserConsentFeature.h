#pragma once
// The consent feature: decides which privacy law governs the user (stored
// record, forced setting or IP geolocation), shows that law's consent popup
// while the user has not answered, passes an opt-in through tracking
// authorization, tells every consent module whether it may run, saves the
// consent file and tells the game through its `ConsentLawProtocol`.
//
// The SDK core attaches it to its own scene object (after IDFATrackerFeature)
// and calls InitModuleList at once; the game reaches it through the core's
// SetProtocol and TriggerOptOut.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Discovery.h"
#include "platform/OrderedMap.h"
#include "platform/Scene.h"
#include "sdk/consent/ConsentData.h"
#include "sdk/consent/ConsentLaw.h"
#include "sdk/consent/IDFATrackerFeature.h"

namespace TamsaSDK {

class ModuleWithConsent;

/// How the law is chosen when the record has none (the core's `forcedLaw` setting).
enum class LawBehaviour : int32_t {
  DEFAULT = 0,  ///< the law comes from the record or from geolocation
  GDPR = 1,     ///< record "GDPR" without asking the endpoint
  CCPA = 2,     ///< record "CCPA" without asking the endpoint
};

/// "DEFAULT", "GDPR" or "CCPA".
const char* LawBehaviourName(LawBehaviour law);
inline const char* EnumName(LawBehaviour law) { return LawBehaviourName(law); }

}  // namespace TamsaSDK

/// Implemented by the game: told when a consent decision has been applied and saved.
class ConsentLawProtocol {
 public:
  virtual ~ConsentLawProtocol() = default;
  virtual void ConsentLawAccepted() = 0;
};

namespace TamsaSDK::UserConsentFeature {

/// Part of the feature's declared surface; the flow never raises it.
using ConsentUpdate = std::function<void(bool status)>;

class UserConsentFeature : public platform::Component, public IIDFAInternal {
 public:
  UserConsentFeature();
  ~UserConsentFeature() override;

  /// Creation: keeps the object across scene loads and fills the law registry.
  void Awake() override;
  /// Before the first frame tick: logs the registry and merges the consent file (once).
  void Start() override;

  /// Registers the consent modules and prepares the record; called once by the core.
  void InitModuleList(const std::vector<ModuleWithConsent*>& templates, bool grantFullConsent = false,
                      LawBehaviour lawForTest = LawBehaviour::DEFAULT);
  /// Registers one module under its Identifier.
  void AddModule(ModuleWithConsent* module);
  /// Stores the game's protocol object and processes consent (again on every call).
  void SetProtocol(ConsentLawProtocol* pProtocol);
  /// Shows the current law's opt-out popup; nothing for "NONE" or an unmanaged law.
  void TriggerOptOutPopup();
  /// Applies a consent answer; the target of every law's updateCallback.
  void UpdateOpt(std::shared_ptr<ModuleConsentMap> modulesConsent, ConsentData::Status status);
  /// The tracking-authorization answer: applies the answer parked by UseIDFAFeature.
  void AuthorizationReceived(AuthorizationStatus status, const std::string& idfa) override;

  // -- readers (summaries and tests)
  const ConsentData& userData() const { return userData_; }
  /// The law object whose popups are shown, or null before the first popup.
  ConsentLaw* applicableLaw() const { return applicableLaw_.get(); }
  /// Short class names of the law registry, in discovery order.
  std::vector<std::string> managedLawNames() const;
  /// Geolocation requests this feature has started.
  int geolocationRequests() const { return geolocationRequests_; }
  /// True once the consent file has been merged into the record.
  bool consentFileLoaded() const { return fileLoaded_; }

 private:
  void EnsureConsentFileLoaded();
  void ProcessConsent();
  void ProcessGeolocationRequest();
  void ManageConsentLaw();
  bool IsLawManagedInBundle(const std::string& userLaw);
  void SetConsentLawBehaviour(LawBehaviour law);
  void ForceGrantConsent();
  void UpdateModuleStatusAfterForceGrantConsent();
  std::shared_ptr<ConsentLaw> CreateLaw(const std::string& className);
  void BindLaw(ConsentLaw& law);
  void UseIDFAFeature(IDFATrackerFeature* idfaTrackingFeature, std::shared_ptr<ModuleConsentMap> modulesConsent,
                      ConsentData::Status status);
  void LaunchUpdateConsent(std::shared_ptr<ModuleConsentMap> modulesConsent, ConsentData::Status status);
  void UpdateModuleConsent(const std::string& module, bool consent);
  bool CheckIfModuleRemoved(const std::string& module_key);
  void RemoveModuleFromUserData(ModuleConsentMap& moduleConsentList, const std::string& module_to_remove);

  std::shared_ptr<ModuleConsentMap> savedModulesConsent_;
  ConsentData::Status savedStatus_ = ConsentData::Status::UNKNOWN;
  ConsentData userData_;
  std::shared_ptr<ConsentLaw> applicableLaw_;
  platform::OrderedMap<std::string, platform::Ref<ModuleWithConsent>> modulesList_;
  platform::Ref<ConsentLawProtocol> protocol_;
  bool managedLawFilled_ = false;
  std::vector<const platform::TypeInfo<ConsentLaw>*> managedLaw_;
  bool fileLoaded_ = false;
  int geolocationRequests_ = 0;
};

}  // namespace TamsaSDK::UserConsentFeature
