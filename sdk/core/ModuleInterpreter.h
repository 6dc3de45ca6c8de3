#pragma once
// The module interpreter: carries the public ad, analytics and acquisition
// calls of the core to the three main modules, and turns the ads module's
// notifications into internal analytics events and calls to the game's
// listener (IBundlePublicCallback).
#include <cstdint>
#include <optional>
#include <string>

#include "platform/Scene.h"
#include "sdk/core/Value.h"
#include "sdk/modules/acquisition/AcquisitionModule.h"
#include "sdk/modules/ads/AdTypes.h"
#include "sdk/modules/ads/AdsMediationModule.h"
#include "sdk/modules/analytics/AnalyticsModule.h"

namespace TamsaSDK {

/// Implemented by a game that wants to hear about ads.
class IBundlePublicCallback {
 public:
  virtual ~IBundlePublicCallback() = default;
  /// An interstitial or a rewarded video started showing.
  virtual void FullscreenAdDisplayed(AdsMediationModule::AdFormat type) = 0;
  virtual void BannerDisplayed() = 0;
  virtual void FullscreenAdClosed(AdsMediationModule::AdFormat type) = 0;
  virtual void BannerRemoved() = 0;
  virtual void BannerFailedToDisplay() = 0;
  /// The interstitial's availability changed to `availability`.
  virtual void InterstitialStatusChanged(bool availability) = 0;
  /// The rewarded video's availability changed to `availability`.
  virtual void RewardedVideoStatusChanged(bool availability) = 0;
};

class ModuleInterpreter : public AdsMediationModule::IAdsMediationModuleCallbacks {
 public:
  static constexpr const char* RV_SHOWN_EVENT = "ad_rewarded_shown";
  static constexpr const char* INTER_SHOWN_EVENT = "ad_interstitial_shown";
  static constexpr const char* BANNER_SHOWN_EVENT = "ad_banner_shown";
  static constexpr const char* PLACEMENT_PARAMETER = "placement";

  enum class AnalyticsEvents : int32_t { RV_SHOWN = 0, INTER_SHOWN = 1, BANNER_SHOWN = 2 };

  /// Holds the three main modules (each may be null) and becomes the ads module's listener.
  ModuleInterpreter(AdsMediationModule::AdsMediationModule* pAdsMediationModule,
                    AcquisitionModule::AcquisitionModule* pAcquisitionModule,
                    AnalyticsModule::AnalyticsModule* pAnalyticsModule);
  /// Stops being the ads module's listener.
  ~ModuleInterpreter() override;
  ModuleInterpreter(const ModuleInterpreter&) = delete;
  ModuleInterpreter& operator=(const ModuleInterpreter&) = delete;

  void AcquisitionTrackEvent(const std::string& event_name, const std::optional<TextParameters>& parameter = std::nullopt);
  void ShowInterstitial(const std::optional<std::string>& adUnit = std::nullopt);
  void ShowRewardedVideo(const std::optional<std::string>& placement, const std::optional<Parameters>& parameters = std::nullopt,
                         const std::optional<std::string>& adUnit = std::nullopt);
  void ShowBanner(AdsMediationModule::BannerPosition position, const std::optional<std::string>& adUnit = std::nullopt);
  void RemoveBanner(const std::optional<std::string>& adUnit = std::nullopt);
  bool IsInterstitialReady(const std::optional<std::string>& adUnit = std::nullopt);
  bool IsRewardedVideoReady(const std::optional<std::string>& adUnit = std::nullopt);
  void AddRewardDelegate(const std::string& key, AdsMediationModule::RewardDelegate rv_delegate);
  void AnalyticsTrackEvent(const std::string& eventName, const std::optional<Parameters>& eventParam = std::nullopt,
                           const std::optional<std::string>& specificNetwork = std::nullopt);
  /// Registers (or replaces) the game's ad listener.
  void SetBundleCallbacks(IBundlePublicCallback* callback);

  /// The ad events, sent to the acquisition module instead (nothing in the SDK calls these).
  void TrackInterstitialEventWithAcquisition();
  void TrackRewardedVideoEventWithAcquisition(const std::optional<std::string>& placement);
  void TrackBannerEventWithAcquisition();

  // Notifications from the ads mediation module.
  void FullscreenAdDisplayed(AdsMediationModule::AdFormat type,
                             const std::optional<std::string>& rvPlacement = std::nullopt) override;
  void BannerDisplayed() override;
  void FullscreenAdClosed(AdsMediationModule::AdFormat type) override;
  void BannerRemoved() override;
  void BannerFailedToDisplay() override;
  void InterstitialStatusChanged(bool availability) override;
  void RewardedVideoStatusChanged(bool availability) override;

  // -- readers (a destroyed module reads null)
  AdsMediationModule::AdsMediationModule* adsMediation() const { return adsMediationRef.get(); }
  AcquisitionModule::AcquisitionModule* acquisition() const { return acquisitionRef.get(); }
  AnalyticsModule::AnalyticsModule* analytics() const { return analyticsRef.get(); }
  IBundlePublicCallback* publicCallbacks() const { return publicCallback.get(); }

 private:
  void TrackInternalEvent(AdsMediationModule::AdFormat format, const std::optional<std::string>& placement = std::nullopt);
  void TrackInterstitialEventWithAnalytics();
  void TrackRewardedVideoEventWithAnalytics(const std::optional<std::string>& placement);
  void TrackBannerEventWithAnalytics();
  /// The game's listener, or null after the warning that it is not set.
  IBundlePublicCallback* Listener();

  platform::Ref<AdsMediationModule::AdsMediationModule> adsMediationRef;
  platform::Ref<AcquisitionModule::AcquisitionModule> acquisitionRef;
  platform::Ref<AnalyticsModule::AnalyticsModule> analyticsRef;
  platform::Ref<IBundlePublicCallback> publicCallback;
};

}  // namespace TamsaSDK
