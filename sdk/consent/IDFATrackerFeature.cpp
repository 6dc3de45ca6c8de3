/*
 * Answers the tracking-authorization question on a platform that has none, and keeps the stored
 * state of a one-time prompt. Answers leave through Deliver, which calls the handler
 * synchronously, so SetIDFAInternal has to come before anything that may deliver. The prompt's
 * progress lives in the world's preferences under three keys: displayed, closed and the status
 * name, which is turned back into an enumerator by a search over the known names.
 */
#include "sdk/consent/IDFATrackerFeature.h"

#include <cctype>

#include "platform/Preferences.h"
#include "sdk/core/LogText.h"
#include "sdk/core/TmLog.h"

using TamsaSDK::TmLoggingFeature::TmLog;
using TamsaSDK::TmLoggingFeature::TmLogLevel;

namespace TamsaSDK {

namespace {
// AuthorizationStatusFromName searches this list, so a new enumerator must be added here as well
// as in the switch below, or its stored name is not recognised.
constexpr AuthorizationStatus kAllStatuses[] = {AuthorizationStatus::NOT_DETERMINED, AuthorizationStatus::RESTRICTED,
                                                AuthorizationStatus::DENIED, AuthorizationStatus::AUTHORIZED,
                                                AuthorizationStatus::NOT_ENABLED};

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  // The casts matter: std::tolower is undefined for negative values other than EOF, and a plain
  // char above 127 can be negative.
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}
}  // namespace

const char* AuthorizationStatusName(AuthorizationStatus status) {
  switch (status) {
    case AuthorizationStatus::NOT_DETERMINED: return "NOT_DETERMINED";
    case AuthorizationStatus::RESTRICTED: return "RESTRICTED";
    case AuthorizationStatus::DENIED: return "DENIED";
    case AuthorizationStatus::AUTHORIZED: return "AUTHORIZED";
    case AuthorizationStatus::NOT_ENABLED: return "NOT_ENABLED";
  }
  return "";
}

std::optional<AuthorizationStatus> AuthorizationStatusFromName(std::string_view name) {
  for (AuthorizationStatus s : kAllStatuses)
    if (EqualsIgnoreCase(name, AuthorizationStatusName(s))) return s;
  return std::nullopt;
}

// ---- framework (off iOS: no prompt, no identifier, nothing to register) ----

platform::Ref<IIDFAInternal> IDFATrackerFramework::handler;

void IDFATrackerFramework::ShowIDFAPopup() {}
void IDFATrackerFramework::SetDelegate(IIDFAInternal* pHandler) { handler = pHandler; }
void IDFATrackerFramework::RegisterAppForAdNetworkAttribution() {}
std::string IDFATrackerFramework::GetIDFA() { return kNoIdfa; }

// ---- feature ---------------------------------------------------------------

void IDFATrackerFeature::SetIDFAInternal(IIDFAInternal* pInternal_handler) {
  // Deliver reads this member, not the framework's shared slot, which a later SetDelegate call may
  // point elsewhere.
  internal_handler = pInternal_handler;
  IDFATrackerFramework::SetDelegate(pInternal_handler);
}

void IDFATrackerFeature::EnableIDFATracking(bool /*enable*/) {
  // There is no tracking authorization on this platform: answer at once.
  TmLog::Log("Not iOS, going into callback", TmLogLevel::DEBUG);
  // The handler runs inside this call, so the caller's state must be ready for the answer
  // beforehand.
  Deliver(AuthorizationStatus::NOT_ENABLED, kNoIdfa);
}

bool IDFATrackerFeature::IsIDFAAvailable() const { return false; }

std::string IDFATrackerFeature::GetIDFA() const { return IDFATrackerFramework::GetIDFA(); }

bool IDFATrackerFeature::IsATTRequired() const {
  TmLog::Log("[IDFA] not an iOS Device", TmLogLevel::DEBUG);
  return false;
}

// Moves through three states: with displayed 0 it records 1 and delivers nothing; with displayed 1
// and closed 0 it just returns; with both set it delivers the stored status. A stored "denied"
// delivers DENIED, while "maybe" logs a warning and delivers NOT_DETERMINED.
void IDFATrackerFeature::HandleIOS14_5() {
  platform::PreferenceStore& prefs = world().preferences();
  int32_t first = prefs.GetInt(idfa_open_storedvalue_key, 0);
  int32_t closed = prefs.GetInt(idfa_closed_storedvalue_key, 0);
  if (first == 0) {
    // First display of the prompt: mark it; the answer comes through the prompt.
    prefs.SetInt(idfa_open_storedvalue_key, 1);
    prefs.Save();
    return;
  }
  if (closed == 0) return;  // displayed, no answer recorded yet
  // The default is itself a valid name, so a missing key causes no warning below.
  std::string stored = prefs.GetString(authorization_status_key, "NOT_DETERMINED");
  std::optional<AuthorizationStatus> status = AuthorizationStatusFromName(stored);
  if (!status) {
    // A value no version of the SDK writes: treat the user as not asked rather than guess.
    TmLog::Log(Concat("[IDFA] Stored ", authorization_status_key, " \"", stored,
                      "\" is not an authorization status, reading NOT_DETERMINED"),
               TmLogLevel::WARNING);
    status = AuthorizationStatus::NOT_DETERMINED;
  }
  Deliver(*status, kNoIdfa);
}

void IDFATrackerFeature::Deliver(AuthorizationStatus status, const std::string& idfa) {
  // Without a handler the answer is logged as an error and dropped; setting one later does not
  // replay it.
  IIDFAInternal* h = internal_handler.get();
  if (!h) {
    TmLog::Log("[IDFA] No authorization handler: call SetIDFAInternal before EnableIDFATracking",
               TmLogLevel::ERROR);
    return;
  }
  h->AuthorizationReceived(status, idfa);
}

}  // namespace TamsaSDK
