#pragma once
// The consent feature's configuration: the geolocation endpoint, the
// privacy-policy page and the library name written into the consent file.
// The program registers one as a configuration asset under
// kConsentSettingsPath (RegisterConsentResources does it); without one the
// defaults below apply.
#include <string>

#include "sdk/consent/ConsentFileCodec.h"

inline constexpr const char* kConsentSettingsPath = "TamsaSDK/ConsentSettings";

struct ConsentSettings {
  /// Scheme and host of the IP-geolocation service; the path "/iploc/" is appended.
  std::string geolocationEndpoint = "https://iploc.tamsa.example";
  /// Page opened from the GDPR consent popup.
  std::string privacyPolicyUrl = "https://tamsa.example/privacy-policy";
  /// Library name recorded beside `SerializableConsentData` in the consent file.
  std::string consentLibraryName = kDefaultConsentLibraryName;

  /// The settings registered in the current world's resources, or the defaults.
  static ConsentSettings Current();
};
