/*
 * Keeps a consent record's module map non-null, since construction and replacement both put an
 * empty map in place of none, and turns status values into their names and back. Lookups rely on
 * that and dereference the map unchecked.
 */
#include "sdk/consent/ConsentData.h"

#include "sdk/core/LogText.h"
#include "sdk/core/TmLog.h"

using TamsaSDK::TmLoggingFeature::TmLog;
using TamsaSDK::TmLoggingFeature::TmLogLevel;

ConsentData::ConsentData() : modStatus(std::make_shared<ModuleConsentMap>()) {}

void ConsentData::SetModuleStatus(std::shared_ptr<ModuleConsentMap> modules) {
  modStatus = modules ? std::move(modules) : std::make_shared<ModuleConsentMap>();
}

bool ConsentData::GetModuleConsent(const std::string& module_name) const {
  // The pointer tells a stored false from a missing entry; only the missing one is logged.
  if (const bool* v = modStatus->get(module_name)) return *v;
  TmLog::Log(TamsaSDK::Concat("Module ", module_name, " has no stored consent"), TmLogLevel::ERROR);
  return false;
}

const char* StatusName(ConsentData::Status status) {
  switch (status) {
    case ConsentData::Status::UNKNOWN: return "UNKNOWN";
    case ConsentData::Status::OPTIN: return "OPTIN";
    case ConsentData::Status::OPTOUT: return "OPTOUT";
  }
  return "";
}

std::optional<ConsentData::Status> StatusFromName(std::string_view name) {
  for (auto s : {ConsentData::Status::UNKNOWN, ConsentData::Status::OPTIN, ConsentData::Status::OPTOUT})
    if (name == StatusName(s)) return s;
  return std::nullopt;
}
