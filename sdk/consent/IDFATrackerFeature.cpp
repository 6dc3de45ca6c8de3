#include "sdk/consent/IDFATrackerFeature.h"

// Placeholder definitions so that the core compiles against the interface.
namespace TamsaSDK {
InterfaceRef<IIDFAInternal> IDFATrackerFramework::handler;
void IDFATrackerFramework::ShowIDFAPopup() {}
void IDFATrackerFramework::SetDelegate(IIDFAInternal* pHandler) { handler = pHandler; }
void IDFATrackerFramework::RegisterAppForAdNetworkAttribution() {}
std::string IDFATrackerFramework::GetIDFA() { return kNoIdfa; }
void IDFATrackerFeature::SetIDFAInternal(IIDFAInternal* h) {
  internal_handler = h;
  IDFATrackerFramework::SetDelegate(h);
}
void IDFATrackerFeature::EnableIDFATracking(bool) { Deliver(AuthorizationStatus::NOT_ENABLED, kNoIdfa); }
bool IDFATrackerFeature::IsIDFAAvailable() const { return false; }
std::string IDFATrackerFeature::GetIDFA() const { return kNoIdfa; }
bool IDFATrackerFeature::IsATTRequired() const { return false; }
void IDFATrackerFeature::HandleIOS14_5() {}
void IDFATrackerFeature::Deliver(AuthorizationStatus status, const std::string& idfa) {
  if (IIDFAInternal* h = internal_handler.get()) h->AuthorizationReceived(status, idfa);
}
}  // namespace TamsaSDK
