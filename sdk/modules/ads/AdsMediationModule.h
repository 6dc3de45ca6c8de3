#pragma once
// The ads mediation module: the game's ad requests go to the mediation unit
// found by type discovery; the unit's notifications go to the module's
// listener (the module interpreter); rewarded parameters are kept per
// placement until the reward, which goes to the delegate registered under the
// placement's name. Without a unit every request is refused with a warning.
#include <memory>
#include <optional>
#include <string>

#include "platform/OrderedMap.h"
#include "platform/Scene.h"
#include "sdk/core/ModuleTemplate.h"
#include "sdk/modules/ads/AdTypes.h"
#include "sdk/modules/ads/AdsMediationUnit.h"

namespace TamsaSDK::AdsMediationModule {

class AdsMediationModule : public ModuleWithConsent, public IAdsMediationCallbacks {
 public:
  using RewardDelegate = ::TamsaSDK::AdsMediationModule::RewardDelegate;

  /// The listener; the interpreter sets itself here when it is built.
  platform::Ref<IAdsMediationModuleCallbacks> callbacks;

  std::string Identifier() const override { return identifier_; }

  /// Creation: the identifier, then the unit (first concrete AdsMediationUnit found).
  void Awake() override;
  /// First frame: the dictionaries, and the core's identifier holder for the unit.
  void Start() override;

  /// Stores the answer; tells the unit; the first answer (true or false) also initialises it.
  void ConsentUpdate(bool status) override;

  void ShowInterstitial(const std::optional<std::string>& adUnit = std::nullopt);
  /// Keeps `parameters` for `rvPlacement` until its reward, then shows the rewarded video.
  void ShowRewardedVideo(const std::optional<std::string>& rvPlacement,
                         const std::optional<Parameters>& parameters = std::nullopt,
                         const std::optional<std::string>& adUnit = std::nullopt);
  void ShowBanner(BannerPosition position, const std::optional<std::string>& adUnit = std::nullopt);
  void RemoveBanner(const std::optional<std::string>& adUnit = std::nullopt);
  bool IsInterstitialReady(const std::optional<std::string>& adUnit = std::nullopt);
  bool IsRewardedVideoReady(const std::optional<std::string>& adUnit = std::nullopt);
  /// Registers `rv_delegate` under `key` (the rewarded placement), replacing an earlier one.
  void AddRewardDelegate(const std::string& key, RewardDelegate rv_delegate);
  /// Replaces the listener.
  void SetAdsMediationModuleCallback(IAdsMediationModuleCallbacks* pCallbacks);

  // Notifications from the unit.
  void AdDisplayed(AdFormat type, const std::optional<std::string>& rvPlacement = std::nullopt) override;
  void AdClosed(AdFormat type) override;
  void AdStatusChanged(AdFormat type, bool availability) override;
  void RewardedVideoReward(const std::optional<std::string>& rvPlacement) override;

  /// The mediation unit, or null.
  AdsMediationUnit* Unit() const { return unit.get(); }
  /// True once the unit has been initialised.
  bool IsInit() const { return isInit; }

 protected:
  void SetIdentifier(std::string value) override { identifier_ = std::move(value); }

 private:
  void AssignMediationSDK();
  InternalIDHolder* CoreIDHolder() const;

  std::string identifier_;
  std::unique_ptr<AdsMediationUnit> unit;
  std::optional<platform::OrderedMap<std::string, RewardDelegate>> rewardDelegates;
  std::optional<platform::OrderedMap<std::string, std::optional<Parameters>>> currentRewardedParameters;
  bool isInit = false;
};

}  // namespace TamsaSDK::AdsMediationModule
