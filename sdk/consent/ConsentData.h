#pragma once
// The consent record of one installation: the law that governs the user, the
// user's overall answer, and per consent module whether it may run.
//
// The module map is held by shared pointer because it is one object shared by
// the record, the consent feature and an open popup: the popups change it in
// place and the feature relies on getting the very same map back.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/OrderedMap.h"

/// Module identifier → true when the module may run; iterates in insertion order.
using ModuleConsentMap = platform::OrderedMap<std::string, bool>;

class ConsentData {
 public:
  /// The user's overall answer (stored in the file by enumerator name).
  enum class Status : int32_t {
    UNKNOWN = 0,  ///< the user has not answered
    OPTIN = 1,    ///< consent given (also set by a forced grant)
    OPTOUT = 2,   ///< the user went through the opt-out popup
  };

  ConsentData();

  /// "" (no law known yet), "NONE", "GDPR", "CCPA" or whatever the endpoint sent.
  const std::string& ApplicableLaw() const { return applicableLaw; }
  void SetApplicableLaw(std::string law) { applicableLaw = std::move(law); }
  Status ConsentStatus() const { return consentStatus; }
  void SetConsentStatus(Status status) { consentStatus = status; }
  /// The shared module map; never null.
  const std::shared_ptr<ModuleConsentMap>& ModuleStatus() const { return modStatus; }
  /// Replaces the map object (null gives a fresh empty map).
  void SetModuleStatus(std::shared_ptr<ModuleConsentMap> modules);

  /// The stored consent of `module_name`. The module must be in the map: for an
  /// unknown module this logs an error and answers false, without extending the map.
  bool GetModuleConsent(const std::string& module_name) const;

 private:
  std::string applicableLaw;
  Status consentStatus = Status::UNKNOWN;
  std::shared_ptr<ModuleConsentMap> modStatus;
};

/// "UNKNOWN", "OPTIN" or "OPTOUT".
const char* StatusName(ConsentData::Status status);
/// Same; lets log texts splice a status in by name (TamsaSDK::Concat).
inline const char* EnumName(ConsentData::Status status) { return StatusName(status); }
/// The status whose enumerator name is exactly `name` (case-sensitive), or nullopt.
std::optional<ConsentData::Status> StatusFromName(std::string_view name);

/// What a popup hands back: the map it was given (changed in place) and the answer.
using ConsentsUpdatedCallback =
    std::function<void(std::shared_ptr<ModuleConsentMap> consents, ConsentData::Status status)>;
