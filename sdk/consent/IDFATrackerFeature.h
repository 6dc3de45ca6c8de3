#pragma once
// Tracking authorization (App Tracking Transparency and the advertising
// identifier). Only iOS has anything to ask; on every other platform, this
// one included, the answer comes back at once: NOT_ENABLED and "no-idfa".
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Scene.h"

namespace TamsaSDK {

enum class AuthorizationStatus : int32_t {
  NOT_DETERMINED = 0,  ///< the user has not been asked yet
  RESTRICTED = 1,      ///< tracking is restricted on the device
  DENIED = 2,          ///< the user refused
  AUTHORIZED = 3,      ///< the user allowed tracking
  NOT_ENABLED = 4,     ///< tracking authorization does not exist on this platform
};

/// The enumerator name, e.g. "NOT_ENABLED".
const char* AuthorizationStatusName(AuthorizationStatus status);
inline const char* EnumName(AuthorizationStatus status) { return AuthorizationStatusName(status); }
/// The status named `name`, ignoring letter case ("denied" → DENIED), or nullopt.
std::optional<AuthorizationStatus> AuthorizationStatusFromName(std::string_view name);

/// Receives the authorization answer (the consent feature implements it).
class IIDFAInternal {
 public:
  virtual ~IIDFAInternal() = default;
  virtual void AuthorizationReceived(AuthorizationStatus status, const std::string& idfa) = 0;
};

/// Placeholder identifier handed out wherever no advertising identifier exists.
inline constexpr const char* kNoIdfa = "no-idfa";

/// The bridge to the platform's tracking services (static).
class IDFATrackerFramework {
 public:
  /// The shared handler slot: whichever handler was set last.
  static platform::Ref<IIDFAInternal> handler;
  /// Shows the system's tracking prompt; nothing to show off iOS.
  static void ShowIDFAPopup();
  static void SetDelegate(IIDFAInternal* pHandler);
  /// Registers the app for ad-network attribution; nothing to register off iOS.
  static void RegisterAppForAdNetworkAttribution();
  /// "no-idfa" off iOS.
  static std::string GetIDFA();
};

/// Data asset with the text of the tracking prompt; nothing in the SDK reads it.
struct AppTransparencyHandler {
  std::string defaultPopupMessage;
};

class IDFATrackerFeature : public platform::Component {
 public:
  /// Receives the authorization answer; set by the consent feature.
  platform::Ref<IIDFAInternal> internal_handler;
  std::string idfa_open_storedvalue_key = "FIRST_IDFA_POPUP_DISPLAY";
  std::string idfa_closed_storedvalue_key = "IDFA_POPUP_CLOSED";
  std::string authorization_status_key = "AUTH_STATUS";

  /// Makes `pInternal_handler` both this feature's handler and the framework's shared one.
  void SetIDFAInternal(IIDFAInternal* pInternal_handler);
  /// Asks for tracking authorization; exactly one AuthorizationReceived follows on the
  /// handler (off iOS before this returns, with NOT_ENABLED and "no-idfa").
  void EnableIDFATracking(bool enable = false);
  bool IsIDFAAvailable() const;
  std::string GetIDFA() const;
  bool IsATTRequired() const;

 private:
  friend struct IDFATrackerFeatureProbe;  // tests drive the one-time prompt bookkeeping
  /// The one-time prompt bookkeeping of iOS 14.5 and later.
  void HandleIOS14_5();
  void Deliver(AuthorizationStatus status, const std::string& idfa);
};

}  // namespace TamsaSDK
