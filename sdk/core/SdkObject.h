#pragma once
// Helpers for the program: the SDK's scene object of the first scene, and a
// summary of the running SDK.
#include <string>

#include <nlohmann/json.hpp>

#include "platform/Scene.h"
#include "sdk/consent/UserConsentFeature.h"
#include "sdk/core/TmLog.h"

namespace TamsaSDK {

/// The core's configured settings (its identifier holder is the object's own IDHolderManager).
struct SdkSettings {
  TmLoggingFeature::TmLogLevel logLevel = TmLoggingFeature::TmLogLevel::INFOS;
  bool forceGrantConsent = true;
  LawBehaviour forcedLaw = LawBehaviour::DEFAULT;
  /// Name of the SDK's scene object.
  std::string objectName = "TamsaSDK";
};

/// Creates the SDK's scene object with an IDHolderManager and a TamsaSDKCore whose settings are
/// `settings` and whose `iDHolder` is that IDHolderManager. The components' creation steps run
/// once the outermost build scope closes (at once when none is open). Register the identifier
/// asset (RegisterIdentifierAsset) before.
platform::GameObject* BuildSdkObject(platform::World& world, const SdkSettings& settings);

/// {"modules": [the core's module child object names, in order], "optionalModules": [their
/// identifiers, in order], "logLevel": the threshold's name}; empty lists without a core.
/// Holds no identifier.
nlohmann::json SdkSummary(platform::World& world);

}  // namespace TamsaSDK
