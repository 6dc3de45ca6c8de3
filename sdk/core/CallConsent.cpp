#include "sdk/core/CallConsent.h"

#include "platform/AppEvents.h"
#include "platform/Scene.h"
#include "sdk/consent/UserConsentFeature.h"
#include "sdk/core/TamsaSDKCore.h"

namespace TamsaSDK {

void RecordCallConsent(const std::string& outboxClient, bool granted) {
  platform::World* world = platform::World::TryCurrent();
  if (!world) return;
  std::string law;
  // The law is final by the time modules are told: the geolocation answer, the file or the
  // forced grant set it before the decision is applied.
  if (TamsaSDKCore* core = TamsaSDKCore::Instance())
    if (auto* feature = core->userConsentFeature()) law = feature->userData().ApplicableLaw();
  platform::SetOutboxConsent(*world, outboxClient, {law, granted ? "OPTIN" : "OPTOUT"});
}

}  // namespace TamsaSDK
