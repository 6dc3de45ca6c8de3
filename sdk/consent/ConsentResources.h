#pragma once
// The consent popups' resources: the three templates and two sprites under
// their resource paths, and the consent settings asset.
#include "platform/Resources.h"
#include "sdk/consent/ConsentSettings.h"

inline constexpr const char* kGDPRCanvasPath = "UserConsent/GDPR/GDPRCanvas";
inline constexpr const char* kGDPROptOutCanvasPath = "UserConsent/GDPR/GDPROptOutCanvas";
inline constexpr const char* kModuleConsentSliderPath = "UserConsent/GDPR/ModuleConsentSlider";
inline constexpr const char* kValidateSpritePath = "UserConsent/GDPR/btn_gdpr_ok";
inline constexpr const char* kValidateGreySpritePath = "UserConsent/GDPR/btn_gdpr_ok_grey";

/// Registers the popup templates, the button sprites and `settings` (under kConsentSettingsPath).
void RegisterConsentResources(platform::Resources& resources, const ConsentSettings& settings = {});
