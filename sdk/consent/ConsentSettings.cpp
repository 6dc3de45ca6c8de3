/*
 * Hands out a copy of the registered settings, or default ones without a world or asset.
 */
#include "sdk/consent/ConsentSettings.h"

#include "platform/Resources.h"
#include "platform/Scene.h"

ConsentSettings ConsentSettings::Current() {
  if (platform::World* world = platform::World::TryCurrent())
    if (auto settings = world->resources().LoadAsset<ConsentSettings>(kConsentSettingsPath)) return *settings;
  return {};
}
