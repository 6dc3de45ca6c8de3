#pragma once
// The on-disk twin of the consent record: what the consent file holds, field for
// field, before it is merged into the live record. Plain data, no engine types, so
// the file codec and its fuzzer build on the standard library alone.
#include <optional>
#include <string>
#include <vector>

/// Consent record as stored in the consent file; `values[i]` is the consent of `keys[i]`.
struct SerializableConsentData {
  /// Law name; absent when the file holds a null string.
  std::optional<std::string> applicableLaw;
  /// Enumerator name of the status ("UNKNOWN", "OPTIN", "OPTOUT"); absent for a null string.
  std::optional<std::string> consentStatus;
  /// Module identifiers, in the map's iteration order.
  std::vector<std::string> keys;
  /// Module consents, same order as `keys`. The two counts may differ in a file.
  std::vector<bool> values;

  friend bool operator==(const SerializableConsentData&, const SerializableConsentData&) = default;
};
