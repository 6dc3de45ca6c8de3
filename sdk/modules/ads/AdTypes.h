#pragma once
// The shared ad types: formats, banner positions, the reward callback, and the
// two notification interfaces (unit → module, module → its listener).
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "sdk/core/Value.h"

namespace TamsaSDK::AdsMediationModule {

enum class AdFormat : int32_t {
  INTER = 0,   ///< interstitial
  RV = 1,      ///< rewarded video
  BANNER = 2,  ///< banner
};

enum class BannerPosition : int32_t {
  TOP = 0,
  TOPLEFT = 1,
  TOPRIGHT = 2,
  CENTER = 3,
  BOTTOM = 4,
  BOTTOMLEFT = 5,
  BOTTOMRIGHT = 6,
};

/// "INTER", "RV", "BANNER"; "" for a value outside the enumeration.
const char* EnumName(AdFormat format);
/// "TOP", "TOPLEFT", ...; "" for a value outside the enumeration.
const char* EnumName(BannerPosition position);

/// Receives the rewarded parameters of a rewarded video (absent when none were kept).
using RewardDelegate = std::function<void(const std::optional<Parameters>& parameters)>;

/// How the ads mediation module notifies its listener (the module interpreter).
class IAdsMediationModuleCallbacks {
 public:
  virtual ~IAdsMediationModuleCallbacks() = default;
  /// An interstitial or a rewarded video started showing; `rvPlacement` names the rewarded placement.
  virtual void FullscreenAdDisplayed(AdFormat type, const std::optional<std::string>& rvPlacement = std::nullopt) = 0;
  virtual void BannerDisplayed() = 0;
  virtual void FullscreenAdClosed(AdFormat type) = 0;
  virtual void BannerRemoved() = 0;
  virtual void BannerFailedToDisplay() = 0;
  virtual void InterstitialStatusChanged(bool availability) = 0;
  virtual void RewardedVideoStatusChanged(bool availability) = 0;
};

/// How a mediation unit notifies the module.
class IAdsMediationCallbacks {
 public:
  virtual ~IAdsMediationCallbacks() = default;
  /// An ad started showing; `rvPlacement` names the rewarded placement.
  virtual void AdDisplayed(AdFormat type, const std::optional<std::string>& rvPlacement = std::nullopt) = 0;
  virtual void AdClosed(AdFormat type) = 0;
  virtual void AdStatusChanged(AdFormat type, bool availability) = 0;
  /// The user earned the reward of the rewarded video of `rvPlacement`.
  virtual void RewardedVideoReward(const std::optional<std::string>& rvPlacement) = 0;
};

}  // namespace TamsaSDK::AdsMediationModule
