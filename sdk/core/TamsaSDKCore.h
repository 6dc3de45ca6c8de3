#pragma once
// The SDK's entry component. It sits on the SDK's own scene object in the
// first scene, makes itself the one instance for the whole run, keeps its
// object across scene loads, and in its creation step discovers every module
// type, creates one child object per module, sorts the three main modules
// from the optional ones, builds the module interpreter, and attaches the
// tracking-authorization and consent features.
//
// The game reaches the SDK through the public calls below; each checks its
// target and logs instead of failing.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/OrderedMap.h"
#include "platform/Scene.h"
#include "sdk/consent/IDFATrackerFeature.h"
#include "sdk/consent/UserConsentFeature.h"
#include "sdk/core/IDHolder.h"
#include "sdk/core/ModuleInterpreter.h"
#include "sdk/core/ModuleTemplate.h"
#include "sdk/core/TmLog.h"
#include "sdk/core/Value.h"
#include "sdk/modules/ads/AdTypes.h"

namespace TamsaSDK {

class TamsaSDKCore : public platform::Component {
 public:
  // -- configuration (set by the scene before the creation step runs)
  /// The identifier holder the modules hand to their wrappers.
  platform::Ref<InternalIDHolder> iDHolder;
  /// Copied into TmLog::level at creation.
  TmLoggingFeature::TmLogLevel logLevel = TmLoggingFeature::TmLogLevel::INFOS;
  /// Start with full consent granted.
  bool forceGrantConsent = true;
  /// Law to apply for testing.
  LawBehaviour forcedLaw = LawBehaviour::DEFAULT;

  /// The one core, or null before the first core was created (or once it is destroyed).
  static TamsaSDKCore* Instance() { return _instance.get(); }

  /// Every module that is not one of the three main ones, by Identifier.
  platform::OrderedMap<std::string, platform::Ref<ModuleTemplate>> optionalModules;

  /// The creation step (see the file comment). A second core destroys its own object instead.
  void Awake() override;

  // -- public SDK calls
  void AcquisitionTrackEvent(const std::string& event_name, const std::optional<TextParameters>& parameter = std::nullopt);
  void ShowInterstitial(const std::optional<std::string>& adUnit = std::nullopt);
  void ShowRewardedVideo(const std::optional<std::string>& placement, const std::optional<Parameters>& parameters = std::nullopt,
                         const std::optional<std::string>& adUnit = std::nullopt);
  void CreateBanner(AdsMediationModule::BannerPosition position, const std::optional<std::string>& adUnit = std::nullopt);
  void RemoveBanner(const std::optional<std::string>& adUnit = std::nullopt);
  bool IsInterstitialReady(const std::optional<std::string>& adUnit = std::nullopt);
  bool IsRewardedVideoReady(const std::optional<std::string>& adUnit = std::nullopt);
  void AddRewardDelegate(const std::string& key, AdsMediationModule::RewardDelegate rv_delegate);
  void AnalyticsTrackEvent(const std::string& eventName, const std::optional<Parameters>& eventParam = std::nullopt,
                           const std::optional<std::string>& specificNetwork = std::nullopt);
  /// Hands the game's consent hook to the consent feature, which then decides consent.
  void SetProtocol(ConsentLawProtocol* pProtocol);
  /// Shows the current law's opt-out popup.
  void TriggerOptOut();
  /// Registers the game's ad listener.
  void SetBundleCallback(IBundlePublicCallback* callbacks);

  // -- readers (summaries and tests)
  ModuleInterpreter* moduleInterpreter() const { return moduleInterpreter_.get(); }
  UserConsentFeature::UserConsentFeature* userConsentFeature() const { return userConsentFeature_.get(); }
  IDFATrackerFeature* idfaTrackingFeature() const { return idfaTrackingFeature_.get(); }

 private:
  void InitializeMainModules(const std::vector<ModuleTemplate*>& modules);

  static inline platform::Ref<TamsaSDKCore> _instance;

  platform::Ref<UserConsentFeature::UserConsentFeature> userConsentFeature_;
  platform::Ref<IDFATrackerFeature> idfaTrackingFeature_;
  std::unique_ptr<ModuleInterpreter> moduleInterpreter_;
};

}  // namespace TamsaSDK
