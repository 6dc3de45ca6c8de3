#pragma once
// The consent record of a module's calls: every line the analytics and
// attribution clients write to the outbox carries the privacy law and the
// consent status under which the SDK allowed it. A module sets them each time
// it is told its consent, before it calls its client.
#include <string>

namespace TamsaSDK {

/// From now on the outbox lines of `outboxClient` carry the current law of the consent record
/// and "OPTIN" when `granted`, else "OPTOUT".
void RecordCallConsent(const std::string& outboxClient, bool granted);

}  // namespace TamsaSDK
