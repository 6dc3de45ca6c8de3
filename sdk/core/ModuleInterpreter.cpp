/*
 * Passes calls down to the ads, acquisition and analytics modules, and passes ad notifications up
 * to the game. Modules are held by references that are read again on every call, so a module that
 * is missing or destroyed is noticed at that moment. Ad commands then log an error, tracking calls
 * are dropped silently and readiness queries answer false. In the upward direction, a displayed ad
 * is first recorded with analytics and then reported to the listener; the other notifications go
 * to the listener alone.
 */
#include "sdk/core/ModuleInterpreter.h"

#include "sdk/core/TmLog.h"

namespace TamsaSDK {

using AdsMediationModule::AdFormat;
using TmLoggingFeature::TmLog;
using TmLoggingFeature::TmLogLevel;

ModuleInterpreter::ModuleInterpreter(AdsMediationModule::AdsMediationModule* pAdsMediationModule,
                                     AcquisitionModule::AcquisitionModule* pAcquisitionModule,
                                     AnalyticsModule::AnalyticsModule* pAnalyticsModule) {
  TmLog::Log("ModuleInterpreter initialization", TmLogLevel::INFOS);
  adsMediationRef = pAdsMediationModule;
  acquisitionRef = pAcquisitionModule;
  analyticsRef = pAnalyticsModule;
  // Registered last, so a notification arriving from here on finds the module references already
  // filled.
  if (auto* ads = adsMediationRef.get()) ads->SetAdsMediationModuleCallback(this);
}

// The listener is cleared only if it is still this object. When one interpreter replaces another,
// the new one registers before the old one is destroyed, and an unconditional clear would cut off
// the new one.
ModuleInterpreter::~ModuleInterpreter() {
  // The ads module may outlive the core's component; it must not call a dead listener.
  if (auto* ads = adsMediationRef.get(); ads && ads->callbacks.get() == this) ads->SetAdsMediationModuleCallback(nullptr);
}

void ModuleInterpreter::AcquisitionTrackEvent(const std::string& event_name, const std::optional<TextParameters>& parameter) {
  // Without an acquisition module the event is lost with no log line, unlike the ad commands
  // below.
  if (auto* m = acquisitionRef.get()) m->TrackEvent(event_name, parameter);
}

void ModuleInterpreter::ShowInterstitial(const std::optional<std::string>& adUnit) {
  // The reference is read once into `m`, so the pointer tested is the pointer used.
  if (auto* m = adsMediationRef.get())
    m->ShowInterstitial(adUnit);
  else
    TmLog::Log("Can't ShowIntersitital : Ads Mediation Module is null", TmLogLevel::ERROR);
}

void ModuleInterpreter::ShowRewardedVideo(const std::optional<std::string>& placement,
                                          const std::optional<Parameters>& parameters,
                                          const std::optional<std::string>& adUnit) {
  if (auto* m = adsMediationRef.get())
    m->ShowRewardedVideo(placement, parameters, adUnit);
  else
    TmLog::Log("Can't ShowRewardedVideo : Ads Mediation Module is null", TmLogLevel::ERROR);
}

void ModuleInterpreter::ShowBanner(AdsMediationModule::BannerPosition position, const std::optional<std::string>& adUnit) {
  if (auto* m = adsMediationRef.get())
    m->ShowBanner(position, adUnit);
  else
    TmLog::Log("Can't Banner : Ads Mediation Module is null", TmLogLevel::ERROR);
}

void ModuleInterpreter::RemoveBanner(const std::optional<std::string>& adUnit) {
  if (auto* m = adsMediationRef.get())
    m->RemoveBanner(adUnit);
  else
    TmLog::Log("Can't remove Banner : Ads Mediation Module is null", TmLogLevel::ERROR);
}

bool ModuleInterpreter::IsInterstitialReady(const std::optional<std::string>& adUnit) {
  auto* m = adsMediationRef.get();
  // False means either "not ready" or "no ads module"; nothing is logged to tell the two apart.
  return m && m->IsInterstitialReady(adUnit);
}

bool ModuleInterpreter::IsRewardedVideoReady(const std::optional<std::string>& adUnit) {
  auto* m = adsMediationRef.get();
  return m && m->IsRewardedVideoReady(adUnit);
}

void ModuleInterpreter::AddRewardDelegate(const std::string& key, AdsMediationModule::RewardDelegate rv_delegate) {
  // The delegate is handed over only when the module exists. Otherwise it is dropped, not kept for
  // later, and the caller has to add it again.
  if (auto* m = adsMediationRef.get())
    m->AddRewardDelegate(key, std::move(rv_delegate));
  else
    TmLog::Log("Can't AddRewardedDelegate : Ads Mediation Module is null", TmLogLevel::ERROR);
}

void ModuleInterpreter::AnalyticsTrackEvent(const std::string& eventName, const std::optional<Parameters>& eventParam,
                                            const std::optional<std::string>& specificNetwork) {
  if (auto* m = analyticsRef.get()) m->TrackEvent(eventName, eventParam, specificNetwork);
}

// Holds one listener at a time. Passing null removes it, after which each notification logs the
// warning in Listener().
void ModuleInterpreter::SetBundleCallbacks(IBundlePublicCallback* callback) { publicCallback = callback; }

// ---- internal events ---------------------------------------------------------------

void ModuleInterpreter::TrackInternalEvent(AdFormat format, const std::optional<std::string>& placement) {
  // There is no default branch, so a value outside the three formats records nothing. A banner
  // reported both here and through BannerDisplayed would be counted twice.
  switch (format) {
    case AdFormat::INTER: TrackInterstitialEventWithAnalytics(); break;
    case AdFormat::RV: TrackRewardedVideoEventWithAnalytics(placement); break;
    case AdFormat::BANNER: TrackBannerEventWithAnalytics(); break;
  }
}

void ModuleInterpreter::TrackInterstitialEventWithAnalytics() {
  if (auto* m = analyticsRef.get()) m->TrackEvent(INTER_SHOWN_EVENT);
}

void ModuleInterpreter::TrackRewardedVideoEventWithAnalytics(const std::optional<std::string>& placement) {
  Parameters parameters;
  // The placement key is sent even when no placement is known, then with a default Value. With
  // placement "level_end" the event is ad_rewarded_shown with placement = level_end.
  parameters.insert_or_assign(PLACEMENT_PARAMETER, placement ? Value(*placement) : Value());
  if (auto* m = analyticsRef.get()) m->TrackEvent(RV_SHOWN_EVENT, parameters);
}

void ModuleInterpreter::TrackBannerEventWithAnalytics() {
  if (auto* m = analyticsRef.get()) m->TrackEvent(BANNER_SHOWN_EVENT);
}

void ModuleInterpreter::TrackInterstitialEventWithAcquisition() {
  if (auto* m = acquisitionRef.get()) m->TrackEvent(INTER_SHOWN_EVENT);
}

void ModuleInterpreter::TrackRewardedVideoEventWithAcquisition(const std::optional<std::string>&) {
  // The attribution service takes the event alone; the placement is not sent.
  if (auto* m = acquisitionRef.get()) m->TrackEvent(RV_SHOWN_EVENT);
}

void ModuleInterpreter::TrackBannerEventWithAcquisition() {
  if (auto* m = acquisitionRef.get()) m->TrackEvent(BANNER_SHOWN_EVENT);
}

// ---- notifications -------------------------------------------------------------------

IBundlePublicCallback* ModuleInterpreter::Listener() {
  // The warning is repeated for each notification that finds no listener, and callers must still
  // test the returned pointer.
  IBundlePublicCallback* listener = publicCallback.get();
  if (!listener)
    TmLog::Log("Can't call IBundlePublicCallback : use SetBundleCallbacks() to get ads callbacks", TmLogLevel::WARNING);
  return listener;
}

void ModuleInterpreter::FullscreenAdDisplayed(AdFormat type, const std::optional<std::string>& rvPlacement) {
  // Analytics comes before the listener, so the display is recorded even when the game has set no
  // listener.
  TrackInternalEvent(type, rvPlacement);
  if (auto* l = Listener()) l->FullscreenAdDisplayed(type);
}

void ModuleInterpreter::BannerDisplayed() {
  // Banners have their own notification and skip TrackInternalEvent, but keep the same order:
  // analytics first, then the game.
  TrackBannerEventWithAnalytics();
  if (auto* l = Listener()) l->BannerDisplayed();
}

void ModuleInterpreter::FullscreenAdClosed(AdFormat type) {
  // Closing records no event; an ad is counted when it is displayed.
  if (auto* l = Listener()) l->FullscreenAdClosed(type);
}

void ModuleInterpreter::BannerRemoved() {
  if (auto* l = Listener()) l->BannerRemoved();
}

void ModuleInterpreter::BannerFailedToDisplay() {
  if (auto* l = Listener()) l->BannerFailedToDisplay();
}

void ModuleInterpreter::InterstitialStatusChanged(bool availability) {
  // Forwarded as received: no earlier state is kept here, so a repeated value reaches the game
  // again.
  if (auto* l = Listener()) l->InterstitialStatusChanged(availability);
}

void ModuleInterpreter::RewardedVideoStatusChanged(bool availability) {
  if (auto* l = Listener()) l->RewardedVideoStatusChanged(availability);
}

}  // namespace TamsaSDK
