#pragma once
// The contract of a mediation unit (the network-specific side of ads), its
// per-format parts and the request delayer that spaces an ad format's loads.
//
// A unit is a concrete type derived from AdsMediationUnit, registered for type
// discovery under AdsMediationUnit; the ads mediation module creates the first
// one it finds. No concrete unit ships with the SDK.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/Routines.h"
#include "platform/Scene.h"
#include "sdk/core/IDHolder.h"
#include "sdk/modules/ads/AdTypes.h"

namespace TamsaSDK::AdsMediationModule {

/// Spaces the requests of one ad format: successive asks wait 0, 0.5, 1, 2, 4, ... 64 seconds of
/// game time and then 64 seconds each (the exponent rises when a wait ends, up to 6) until Reset()
/// starts again from 0.
class DelayRequester {
 public:
  using Request = std::function<void()>;
  /// The exponent of the longest wait (2^6 = 64 s).
  static constexpr int32_t kMaxPowerOfTwo = 6;

  DelayRequester(platform::Component* runner, AdFormat pFormat);
  DelayRequester(const DelayRequester&) = delete;
  DelayRequester& operator=(const DelayRequester&) = delete;

  /// Stores `request` (replacing an earlier one) and starts a wait on the runner, after which
  /// the request stored at that moment runs. A wait that ends after the delayer is gone runs nothing.
  void Ask(Request request);
  /// The next wait is 0 again.
  void Reset();

  /// The component that runs the waits.
  platform::Ref<platform::Component> runner;

 private:
  // Shared with the running waits, which hold it weakly: a delayer destroyed while
  // its waits are pending leaves them nothing to call.
  struct State {
    Request request;
    int32_t powerOfTwo = -2;  // -2: no wait
    AdFormat format;
  };
  static float CalculateWaitTime(const State& state);
  static platform::Routine RequestWait(std::weak_ptr<State> state, float wait);

  std::shared_ptr<State> state_;
};

/// Banner part of a concrete unit.
class BannerUnit {
 public:
  virtual ~BannerUnit() = default;
  virtual void ShowBanner(BannerPosition position, const std::optional<std::string>& adUnit = std::nullopt) = 0;
  virtual void DestroyBanner(const std::optional<std::string>& adUnit) = 0;
  /// Resets the delayer when there is one.
  void ResetDelayer() {
    if (delayerRequester) delayerRequester->Reset();
  }

 protected:
  std::unique_ptr<DelayRequester> delayerRequester;
};

/// Interstitial part of a concrete unit.
class InterstitialUnit {
 public:
  virtual ~InterstitialUnit() = default;
  virtual void RequestInterstitial(const std::optional<std::string>& ad_unit) = 0;
  virtual void ShowInterstitial(const std::optional<std::string>& ad_unit) = 0;
  void ResetDelayer() {
    if (delayerRequester) delayerRequester->Reset();
  }

 protected:
  std::unique_ptr<DelayRequester> delayerRequester;
};

/// Rewarded-video part of a concrete unit.
class RewardedVideoUnit {
 public:
  virtual ~RewardedVideoUnit() = default;
  virtual void RequestRewardedVideo(const std::optional<std::string>& ad_unit) = 0;
  virtual void ShowRewardedVideo(const std::optional<std::string>& ad_unit) = 0;
  void ResetDelayer() {
    if (delayerRequester) delayerRequester->Reset();
  }

 protected:
  std::unique_ptr<DelayRequester> delayerRequester;
};

/// The unit contract. Every `adUnit` names a network placement and is optional.
class AdsMediationUnit {
 public:
  virtual ~AdsMediationUnit() = default;

  /// The one start signal: `runner` may run the unit's timed routines, `callbacks` hears
  /// its notifications, `consentStatus` is the user's consent. The base stores `callbacks`.
  virtual void Initialize(platform::Component* runner, IAdsMediationCallbacks* pCallbacks, bool consentStatus);
  /// Keeps the first holder given; later ones are ignored (with a DEBUG line).
  virtual void SetIDHolder(InternalIDHolder* pId_holder);
  virtual void UpdateUserConsent(bool consentStatus) = 0;
  virtual void DisplayInterstitial(const std::optional<std::string>& adUnit = std::nullopt) = 0;
  virtual void DisplayRewardedVideo(const std::optional<std::string>& rvPlacement,
                                    const std::optional<std::string>& adUnit = std::nullopt) = 0;
  virtual void DisplayBanner(BannerPosition position, const std::optional<std::string>& adUnit = std::nullopt) = 0;
  virtual void RemoveBanner(const std::optional<std::string>& adUnit = std::nullopt) = 0;
  virtual bool IsInterstitialReady(const std::optional<std::string>& adUnit = std::nullopt) = 0;
  virtual bool IsRewardedVideoReady(const std::optional<std::string>& adUnit = std::nullopt) = 0;
  virtual bool IsBannerCreated(const std::optional<std::string>& adUnit = std::nullopt) = 0;

 protected:
  /// The module (it owns the unit, so it outlives it).
  IAdsMediationCallbacks* callbacks = nullptr;
  std::unique_ptr<BannerUnit> bannerUnit;
  std::unique_ptr<InterstitialUnit> interstitialUnit;
  std::unique_ptr<RewardedVideoUnit> rewardedVideoUnit;
  std::string last_delegate_key;
  platform::Ref<InternalIDHolder> id_holder;
};

}  // namespace TamsaSDK::AdsMediationModule
