/*
 * Starts the SDK and serves as the entry point for its public calls. Awake first makes sure this
 * is the only core, then creates a child object for each discovered module type, lets
 * InitializeMainModules find the three main modules and build the interpreter, and finally adds
 * the tracking and consent components. Ad and tracking calls go through moduleInterpreter_,
 * consent calls through userConsentFeature_. Both are filled by Awake, so earlier calls have no
 * effect beyond an error log or a false answer.
 */
#include "sdk/core/TamsaSDKCore.h"

#include <typeindex>
#include <typeinfo>

#include "sdk/core/AttributeListFinder.h"
#include "sdk/core/LogText.h"

namespace TamsaSDK {

using TmLoggingFeature::TmLog;
using TmLoggingFeature::TmLogLevel;

void ModuleTemplate::SetBundleCore(TamsaSDKCore* pCore) { core = pCore; }

void TamsaSDKCore::Awake() {
  if (TamsaSDKCore* existing = Instance(); existing && existing != this) {
    // Another core runs already (a scene with a core was loaded again): this one goes, whole.
    world().Destroy(gameObject());
    // Leaving here keeps the duplicate from changing the shared log level or creating a second set
    // of modules.
    return;
  }
  _instance = this;
  // The modules are created on children of this object, so they are kept across scene loads
  // together with it.
  world().DontDestroyOnLoad(gameObject());
  // Set before the first message, so the configured threshold already applies to it.
  TmLog::level = logLevel;
  TmLog::Log("Core initialisation", TmLogLevel::INFOS);

  // consentModules is a subset of modules in the same order: with five modules of which three
  // derive from ModuleWithConsent, the sizes are 5 and 3.
  std::vector<ModuleTemplate*> modules;
  std::vector<ModuleWithConsent*> consentModules;
  for (const auto* type : AttributeListFinder::GetAllDerivedTypes<ModuleTemplate>()) {
    platform::GameObject* child = AttributeListFinder::CreateSceneObjectFromType(*type, &transform());
    // The component of exactly the discovered type (a child object carries no other module).
    ModuleTemplate* module = nullptr;
    for (ModuleTemplate* m : child->GetComponents<ModuleTemplate>())
      if (std::type_index(typeid(*m)) == type->type) module = m;
    // A type whose object does not carry a component of exactly that type is skipped; the
    // remaining types are still processed.
    if (!module) continue;
    modules.push_back(module);
    if (auto* withConsent = dynamic_cast<ModuleWithConsent*>(module)) consentModules.push_back(withConsent);
    module->SetBundleCore(this);
  }

  // Runs once the list is complete and before the consent feature is added, so the interpreter
  // exists by the time consent is handled. It also fills optionalModules, whose size is logged
  // below.
  InitializeMainModules(modules);

  idfaTrackingFeature_ = gameObject()->AddComponent<IDFATrackerFeature>();
  TmLog::Log(Concat("number of optional module = ", optionalModules.size()), TmLogLevel::DEBUG);
  TmLog::Log(Concat("Number of ConsentModule ? ", consentModules.size()), TmLogLevel::INFOS);
  userConsentFeature_ = gameObject()->AddComponent<UserConsentFeature::UserConsentFeature>();
  // Only modules derived from ModuleWithConsent are handed over; the others get no consent updates
  // through this list.
  userConsentFeature_->InitModuleList(consentModules, forceGrantConsent, forcedLaw);
}

void TamsaSDKCore::InitializeMainModules(const std::vector<ModuleTemplate*>& modules) {
  optionalModules = {};
  AdsMediationModule::AdsMediationModule* ads = nullptr;
  AnalyticsModule::AnalyticsModule* analytics = nullptr;
  AcquisitionModule::AcquisitionModule* acquisition = nullptr;
  for (ModuleTemplate* module : modules) {
    if (ads && analytics && acquisition) break;
    // Only the exact types are main modules; a type derived from one is optional.
    const std::type_index type(typeid(*module));
    if (type == typeid(AdsMediationModule::AdsMediationModule)) {
      // The exact type was compared just above, so the static cast needs no further check.
      ads = static_cast<AdsMediationModule::AdsMediationModule*>(module);
    } else if (type == typeid(AnalyticsModule::AnalyticsModule)) {
      analytics = static_cast<AnalyticsModule::AnalyticsModule*>(module);
    } else if (type == typeid(AcquisitionModule::AcquisitionModule)) {
      acquisition = static_cast<AcquisitionModule::AcquisitionModule*>(module);
    } else {
      TmLog::Log(Concat("Optional module = ", module->Identifier()), TmLogLevel::DEBUG);
      TmLog::Log(Concat("Module class = ", module->gameObject()->name, " (",
                        AttributeListFinder::FullTypeName<ModuleTemplate>(*module), ")"),
                 TmLogLevel::DEBUG);
      // Keyed by identifier, so a second module with the same one replaces the first. The map
      // holds a reference and does not own the module.
      optionalModules.insert_or_assign(module->Identifier(), platform::Ref<ModuleTemplate>(module));
    }
  }
  // A main module that was not found is passed as null, which the interpreter accepts. If an
  // interpreter already exists, the new one is built and registered with the ads module before the
  // old one is destroyed. The game's listener is not carried over and has to be set again.
  moduleInterpreter_ = std::make_unique<ModuleInterpreter>(ads, acquisition, analytics);
}

// ---- public SDK calls -------------------------------------------------------------

void TamsaSDKCore::AcquisitionTrackEvent(const std::string& event_name, const std::optional<TextParameters>& parameter) {
  // This guard covers only a missing interpreter. If the interpreter exists but the acquisition
  // module does not, the event is dropped further down without a message.
  if (moduleInterpreter_)
    moduleInterpreter_->AcquisitionTrackEvent(event_name, parameter);
  else
    TmLog::Log("Can't TrackEvent with acquisition : ModuleInterpretor is null", TmLogLevel::ERROR);
}

void TamsaSDKCore::ShowInterstitial(const std::optional<std::string>& adUnit) {
  // The log tells the two failures apart: "ModuleInterpretor is null" comes from here, "Ads
  // Mediation Module is null" from the interpreter.
  if (moduleInterpreter_)
    moduleInterpreter_->ShowInterstitial(adUnit);
  else
    TmLog::Log("Can't ShowInterstitial : ModuleInterpretor is null", TmLogLevel::ERROR);
}

void TamsaSDKCore::ShowRewardedVideo(const std::optional<std::string>& placement, const std::optional<Parameters>& parameters,
                                     const std::optional<std::string>& adUnit) {
  if (moduleInterpreter_)
    moduleInterpreter_->ShowRewardedVideo(placement, parameters, adUnit);
  else
    TmLog::Log("Can't ShowRewardedVideo : ModuleInterpretor is null", TmLogLevel::ERROR);
}

void TamsaSDKCore::CreateBanner(AdsMediationModule::BannerPosition position, const std::optional<std::string>& adUnit) {
  // Creating a banner is the interpreter's ShowBanner under another name; no banner state is kept
  // in the core.
  if (moduleInterpreter_)
    moduleInterpreter_->ShowBanner(position, adUnit);
  else
    TmLog::Log("Can't ShowBanner : ModuleInterpretor is null", TmLogLevel::ERROR);
}

void TamsaSDKCore::RemoveBanner(const std::optional<std::string>& adUnit) {
  if (moduleInterpreter_)
    moduleInterpreter_->RemoveBanner(adUnit);
  else
    TmLog::Log("Can't RemoveBanner : ModuleInterpretor is null", TmLogLevel::ERROR);
}

bool TamsaSDKCore::IsInterstitialReady(const std::optional<std::string>& adUnit) {
  // The null test comes first, so asking before Awake is allowed and answers false without
  // logging.
  return moduleInterpreter_ && moduleInterpreter_->IsInterstitialReady(adUnit);
}

bool TamsaSDKCore::IsRewardedVideoReady(const std::optional<std::string>& adUnit) {
  return moduleInterpreter_ && moduleInterpreter_->IsRewardedVideoReady(adUnit);
}

void TamsaSDKCore::AddRewardDelegate(const std::string& key, AdsMediationModule::RewardDelegate rv_delegate) {
  // Nothing is queued: a delegate added before Awake is lost, so reward delegates belong after the
  // core has started.
  if (moduleInterpreter_)
    moduleInterpreter_->AddRewardDelegate(key, std::move(rv_delegate));
  else
    TmLog::Log("Can't AddRewardDelegate : ModuleInterpretor is null", TmLogLevel::ERROR);
}

void TamsaSDKCore::AnalyticsTrackEvent(const std::string& eventName, const std::optional<Parameters>& eventParam,
                                       const std::optional<std::string>& specificNetwork) {
  if (moduleInterpreter_)
    moduleInterpreter_->AnalyticsTrackEvent(eventName, eventParam, specificNetwork);
  else
    TmLog::Log("Can't TrackEvent : ModuleInterpretor is null", TmLogLevel::ERROR);
}

void TamsaSDKCore::SetProtocol(ConsentLawProtocol* pProtocol) {
  // The feature is a component added at the end of Awake, so a protocol passed earlier is not
  // remembered and only the error is logged.
  if (auto* feature = userConsentFeature_.get())
    feature->SetProtocol(pProtocol);
  else
    TmLog::Log("Can't SetProtocol : UserConsentFeature is null", TmLogLevel::ERROR);
}

void TamsaSDKCore::TriggerOptOut() {
  // Depends on the same component as SetProtocol, not on the interpreter, so it does not need an
  // ads module.
  if (auto* feature = userConsentFeature_.get())
    feature->TriggerOptOutPopup();
  else
    TmLog::Log("Can't OptOut : UserConsentFeature is null", TmLogLevel::ERROR);
}

void TamsaSDKCore::SetBundleCallback(IBundlePublicCallback* callbacks) {
  // The listener is stored in the interpreter, not in the core, so it can only be set once Awake
  // has built one.
  if (moduleInterpreter_)
    moduleInterpreter_->SetBundleCallbacks(callbacks);
  else
    TmLog::Log("Can't SetBundleCallback : Module Interpreter is null", TmLogLevel::ERROR);
}

}  // namespace TamsaSDK
