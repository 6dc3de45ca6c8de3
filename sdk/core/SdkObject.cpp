/*
 * Assembles the scene object that carries the identifier holder and the core, and describes the
 * running SDK as JSON. The summary is read from the core's child objects and its optional modules,
 * so it reflects what Awake created.
 */
#include "sdk/core/SdkObject.h"

#include "sdk/core/IDHolder.h"
#include "sdk/core/ModuleTemplate.h"
#include "sdk/core/TamsaSDKCore.h"

namespace TamsaSDK {

platform::GameObject* BuildSdkObject(platform::World& world, const SdkSettings& settings) {
  // The scope makes the holder and the core wait for the wiring below before they run.
  platform::World::BuildScope scope(world);
  platform::GameObject* object = world.CreateObject(settings.objectName);
  auto* holder = object->AddComponent<IDHolderManager>();
  auto* core = object->AddComponent<TamsaSDKCore>();
  // These must be set before the scope closes, because TamsaSDKCore::Awake reads the log level and
  // consent settings once, when it runs.
  core->iDHolder = holder;
  core->logLevel = settings.logLevel;
  core->forceGrantConsent = settings.forceGrantConsent;
  core->forcedLaw = settings.forcedLaw;
  return object;
}

nlohmann::json SdkSummary(platform::World& world) {
  nlohmann::json summary;
  summary["modules"] = nlohmann::json::array();
  summary["optionalModules"] = nlohmann::json::array();
  summary["logLevel"] = TmLoggingFeature::EnumName(TmLoggingFeature::TmLog::level);
  TamsaSDKCore* core = TamsaSDKCore::Instance();
  // A core belonging to another world counts as none: the lists stay empty, but the log level is
  // already filled in.
  if (!core || &core->world() != &world) return summary;
  for (platform::Transform* child : core->transform().children()) {
    platform::GameObject* object = child->gameObject();
    if (object->alive() && object->GetComponent<ModuleTemplate>()) summary["modules"].push_back(object->name);
  }
  for (const auto& [identifier, module] : core->optionalModules) summary["optionalModules"].push_back(identifier);
  return summary;
}

}  // namespace TamsaSDK
