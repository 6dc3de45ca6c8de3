/*
 * Copies the registered settings out of the current world, falling back to the defaults without a
 * world or asset.
 */
#include "sdk/consent/ConsentSettings.h"

#include "platform/resources.h"
#include "platform/scene.h"

ConsentSettings ConsentSettings::Current() {
  if (platform::World* world = platform::World::TryCurrent())
    if (auto settings = world->resources().LoadAsset<ConsentSettings>(kConsentSettingsPath)) return *settings;
  return {};
}
