/*
 * Stands between the game and one mediation unit, in both directions. Requests pass through to the
 * unit chosen in Awake, or end with a warning when there is none; the unit's display, closing and
 * availability reports are translated for one listener. Rewards take their own path:
 * ShowRewardedVideo keeps the parameters under the placement name, and RewardedVideoReward takes
 * them out and calls the delegate registered under that same name. The first consent answer,
 * granted or refused, initializes the unit.
 */
#include "sdk/modules/ads/AdsMediationModule.h"

#include "sdk/core/AttributeListFinder.h"
#include "sdk/core/LogText.h"
#include "sdk/core/TamsaSDKCore.h"
#include "sdk/core/TmLog.h"

namespace TamsaSDK::AdsMediationModule {

using TmLoggingFeature::TmLog;
using TmLoggingFeature::TmLogLevel;

BORER_REGISTER_TYPE(TamsaSDK::ModuleTemplate, TamsaSDK::AdsMediationModule::AdsMediationModule,
                    "TamsaSDK.AdsMediationModule.AdsMediationModule", 200);

void AdsMediationModule::Awake() {
  SetIdentifier("AdsMediationModule");
  AssignMediationSDK();
}

void AdsMediationModule::AssignMediationSDK() {
  auto types = AttributeListFinder::GetAllDerivedTypes<AdsMediationUnit>();
  if (types.empty()) {
    TmLog::Log("No ads mediation SDK detected", TmLogLevel::WARNING);
    return;
  }
  TmLog::Log(Concat("At least one ads mediation SDK detected, number of mediation = ", types.size()), TmLogLevel::DEBUG);
  for (const auto* type : types) {
    // Passes over the unit base type should discovery list it. The first other type becomes the
    // unit, and the search ends there.
    if (type->fullName == "TamsaSDK.AdsMediationModule.AdsMediationUnit") continue;
    TmLog::Log(Concat("Found ", type->fullName, ", instantiating it"), TmLogLevel::DEBUG);
    unit = type->Create();
    return;
  }
}

// Gives null both without a core and with a core that has no holder.
InternalIDHolder* AdsMediationModule::CoreIDHolder() const {
  TamsaSDKCore* c = core.get();
  return c ? c->iDHolder.get() : nullptr;
}

// Creates each dictionary only when it is absent, because AddRewardDelegate and ShowRewardedVideo
// may have created and filled it already; replacing it would lose those entries.
void AdsMediationModule::Start() {
  if (!rewardDelegates) rewardDelegates.emplace();
  if (!currentRewardedParameters) currentRewardedParameters.emplace();
  if (unit) unit->SetIDHolder(CoreIDHolder());
}

// Unlike the acquisition module, a refusal also initializes the unit, with consent passed as
// false. The unit hears the answer through UpdateUserConsent before Initialize, and later answers
// stop at the isInit check, so they update the consent without a second initialization.
void AdsMediationModule::ConsentUpdate(bool status) {
  SetConsentStatut(status);
  if (!unit) return;
  unit->UpdateUserConsent(status);
  if (isInit) return;
  // The first answer may arrive before Start has run, so the holder is set here as well, ahead of
  // Initialize.
  unit->SetIDHolder(CoreIDHolder());
  unit->Initialize(this, this, ConsentStatut());
  isInit = true;
}

// ---- requests -------------------------------------------------------------------

void AdsMediationModule::ShowInterstitial(const std::optional<std::string>& adUnit) {
  if (!unit) {
    TmLog::Log("No Ads Mediation Unit found. Can't show interstitial", TmLogLevel::WARNING);
    return;
  }
  TmLog::Log(Concat("Final Ad Unit for Inter = ", adUnit), TmLogLevel::DEBUG);
  unit->DisplayInterstitial(adUnit);
}

void AdsMediationModule::ShowRewardedVideo(const std::optional<std::string>& rvPlacement,
                                           const std::optional<Parameters>& parameters,
                                           const std::optional<std::string>& adUnit) {
  if (!unit) {
    TmLog::Log("No Ads Mediation Unit found. Can't show rewarded video", TmLogLevel::WARNING);
    return;
  }
  // The parameters are kept under the placement's name; without a name they
  // could never be found again by the reward.
  if (rvPlacement) {
    if (!currentRewardedParameters) currentRewardedParameters.emplace();
    // A later show for the same placement replaces the kept parameters in place.
    if (std::optional<Parameters>* kept = currentRewardedParameters->get(*rvPlacement)) {
      // Clearing first matters when this show brings no parameters: those left by an earlier show
      // must not be paid out for this one.
      kept->reset();
      if (parameters) kept->emplace(*parameters);
    } else {
      // Absent parameters are stored too; the delegate then receives nullopt.
      currentRewardedParameters->insert(*rvPlacement, parameters);
    }
  } else {
    TmLog::Log("Rewarded video without placement. Rewarded parameters not kept", TmLogLevel::WARNING);
  }
  TmLog::Log(Concat("Final Ad Unit for RV = ", adUnit), TmLogLevel::DEBUG);
  // Comes after the parameters are kept, so that even a reward reported during this call finds
  // them.
  unit->DisplayRewardedVideo(rvPlacement, adUnit);
}

void AdsMediationModule::ShowBanner(BannerPosition position, const std::optional<std::string>& adUnit) {
  if (!unit) {
    TmLog::Log("No Ads Mediation Unit found. Can't show banner", TmLogLevel::WARNING);
    return;
  }
  TmLog::Log(Concat("Final Ad Unit for Banner = ", adUnit), TmLogLevel::DEBUG);
  unit->DisplayBanner(position, adUnit);
}

void AdsMediationModule::RemoveBanner(const std::optional<std::string>& adUnit) {
  if (!unit) {
    TmLog::Log("No Ads Mediation Unit found. Can't remove banner", TmLogLevel::WARNING);
    return;
  }
  TmLog::Log(Concat("Final Ad Unit for Banner = ", adUnit), TmLogLevel::DEBUG);
  // The unit is asked first, so a removal reaches it only for a banner it reports as created.
  if (!unit->IsBannerCreated(adUnit)) {
    TmLog::Log("No banner created. RemoveBanner not called", TmLogLevel::INFOS);
    return;
  }
  TmLog::Log("There is a banner created. RemoveBanner called", TmLogLevel::DEBUG);
  unit->RemoveBanner(adUnit);
}

// False means either that the unit is not ready or that there is no unit; the warning in the log
// tells the two apart.
bool AdsMediationModule::IsInterstitialReady(const std::optional<std::string>& adUnit) {
  if (!unit) {
    TmLog::Log("No Ads Mediation Unit found. Can't check if Inter is ready", TmLogLevel::WARNING);
    return false;
  }
  TmLog::Log(Concat("Checking if Interstitial is ready for ad unit ", adUnit), TmLogLevel::DEBUG);
  return unit->IsInterstitialReady(adUnit);
}

bool AdsMediationModule::IsRewardedVideoReady(const std::optional<std::string>& adUnit) {
  if (!unit) {
    TmLog::Log("No Ads Mediation Unit found. Can't check if RV is ready", TmLogLevel::WARNING);
    return false;
  }
  TmLog::Log(Concat("Checking if RewardedVideo is ready for ad unit ", adUnit), TmLogLevel::DEBUG);
  return unit->IsRewardedVideoReady(adUnit);
}

// The key has to equal the placement name given to ShowRewardedVideo, since the reward looks its
// delegate up by that name. Registering the same key again replaces the earlier delegate. Calls
// before Start work too, as the list is created on demand.
void AdsMediationModule::AddRewardDelegate(const std::string& key, RewardDelegate rv_delegate) {
  TmLog::Log(Concat("Add ", key, " in RewardDelegate list"), TmLogLevel::DEBUG);
  if (!rewardDelegates) {
    TmLog::Log("RewardDelegates list not set. creating it", TmLogLevel::WARNING);
    rewardDelegates.emplace();
  }
  rewardDelegates->insert_or_assign(key, std::move(rv_delegate));
}

// Holds one listener at a time, and a later call replaces it. While none is set, display, closing
// and availability reports are dropped with a warning; rewards do not need a listener.
void AdsMediationModule::SetAdsMediationModuleCallback(IAdsMediationModuleCallbacks* pCallbacks) {
  callbacks = pCallbacks;
}

// ---- notifications ----------------------------------------------------------------

void AdsMediationModule::AdDisplayed(AdFormat type, const std::optional<std::string>& rvPlacement) {
  IAdsMediationModuleCallbacks* listener = callbacks.get();
  if (!listener) {
    TmLog::Log("IAdsMediationCallback not set. Can't notify the ad display", TmLogLevel::WARNING);
    return;
  }
  // The placement is passed on for a rewarded video only; for the other formats it is dropped.
  switch (type) {
    case AdFormat::BANNER: listener->BannerDisplayed(); break;
    case AdFormat::RV: listener->FullscreenAdDisplayed(AdFormat::RV, rvPlacement); break;
    case AdFormat::INTER: listener->FullscreenAdDisplayed(AdFormat::INTER); break;
  }
  TmLog::Log(Concat("AdFormat ", type, " displayed"), TmLogLevel::INFOS);
}

void AdsMediationModule::AdClosed(AdFormat type) {
  IAdsMediationModuleCallbacks* listener = callbacks.get();
  if (!listener) {
    TmLog::Log("IAdsMediationCallback not set. Can't notify the ad closure", TmLogLevel::WARNING);
    return;
  }
  // The two fullscreen formats share one callback and are told apart by the type argument, while a
  // closed banner is reported as removed.
  switch (type) {
    case AdFormat::INTER:
    case AdFormat::RV: listener->FullscreenAdClosed(type); break;
    case AdFormat::BANNER: listener->BannerRemoved(); break;
  }
  TmLog::Log(Concat("AdFormat ", type, " closed"), TmLogLevel::INFOS);
}

void AdsMediationModule::AdStatusChanged(AdFormat type, bool availability) {
  IAdsMediationModuleCallbacks* listener = callbacks.get();
  if (!listener) {
    TmLog::Log("IAdsMediationCallback not set. Can't notify the ad availability status changes", TmLogLevel::WARNING);
    return;
  }
  switch (type) {
    case AdFormat::INTER: listener->InterstitialStatusChanged(availability); break;
    case AdFormat::RV: listener->RewardedVideoStatusChanged(availability); break;
    // For a banner only the loss of availability is passed on, as a failure to display. A banner
    // that does appear reaches the listener through AdDisplayed.
    case AdFormat::BANNER:
      if (!availability) listener->BannerFailedToDisplay();
      break;
  }
  TmLog::Log(Concat("Ad availability for ", type, " (changed to ", availability), TmLogLevel::INFOS);
}

// Gives one reward to the delegate of its placement. After a show for "shop" with coins = 50, the
// first reward for "shop" calls the "shop" delegate with coins = 50; a second reward without a new
// show calls it with absent parameters, because the first used them up.
void AdsMediationModule::RewardedVideoReward(const std::optional<std::string>& rvPlacement) {
  if (!currentRewardedParameters) {
    TmLog::Log("Reward Parameters Dictionary not set.", TmLogLevel::WARNING);
    if (rewardDelegates) return;
  } else if (rewardDelegates) {
    // A reward must reach the delegate of its own placement; without a placement
    // or a delegate for it there is nobody to reward.
    if (!rvPlacement) {
      TmLog::Log("Reward received without placement. No RewardDelegate called", TmLogLevel::WARNING);
      return;
    }
    std::optional<Parameters> parameters;
    if (std::optional<Parameters>* kept = currentRewardedParameters->get(*rvPlacement)) {
      // Taken out before the delegate runs, so a delegate that shows the same placement again can
      // store new parameters without having them cleared afterwards.
      parameters = std::move(*kept);
      *kept = std::nullopt;  // the key stays, the parameters are used up
    }
    const RewardDelegate* found = rewardDelegates->get(*rvPlacement);
    // A key can be registered with an empty std::function, and calling one throws, so an empty
    // delegate is treated like a missing one.
    if (!found || !*found) {
      TmLog::Log(Concat("No RewardDelegate registered for ", rvPlacement, ". Reward not given"), TmLogLevel::WARNING);
      return;
    }
    RewardDelegate delegate = *found;  // the delegate may register or replace delegates
    delegate(parameters);
    return;
  }
  TmLog::Log(Concat("RewardDelegates list not set. Can't check RewardDelegate ", rvPlacement), TmLogLevel::WARNING);
}

}  // namespace TamsaSDK::AdsMediationModule
