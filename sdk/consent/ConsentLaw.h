#pragma once
// Consent laws: one class per privacy law, found by type discovery and
// created by class name (the law name followed by "ConsentLaw"). A law object
// puts up its law's popups; the popups answer through `updateCallback`,
// which the consent feature binds to its UpdateOpt.
#include <memory>

#include "sdk/consent/ConsentData.h"

class ConsentLaw {
 public:
  virtual ~ConsentLaw() = default;

  ConsentsUpdatedCallback updateCallback;

  virtual void GrantConsent() = 0;
  virtual void UpdateConsent() = 0;
  /// Shows the consent popup for `currentModuleConsents` (the record's own map).
  virtual void DisplayConsentPopup(std::shared_ptr<ModuleConsentMap> currentModuleConsents) = 0;
  /// Shows the opt-out popup for `currentModuleConsents`.
  virtual void DisplayOptOutPopup(std::shared_ptr<ModuleConsentMap> currentModuleConsents) = 0;

  void SetCallback(ConsentsUpdatedCallback callback) { updateCallback = std::move(callback); }
};

/// GDPR: a consent popup with two acceptance switches, and a per-module opt-out popup.
class GDPRConsentLaw : public ConsentLaw {
 public:
  void GrantConsent() override {}
  void UpdateConsent() override {}
  void DisplayConsentPopup(std::shared_ptr<ModuleConsentMap> currentModuleConsents) override;
  void DisplayOptOutPopup(std::shared_ptr<ModuleConsentMap> currentModuleConsents) override;
};

/// CCPA is an opt-out law: nothing needs asking before the modules may run, so the
/// consent step grants every module and answers OPTIN at once, without a popup. Its
/// opt-out popup is the module-slider popup that GDPR uses.
class CCPAConsentLaw : public ConsentLaw {
 public:
  void GrantConsent() override {}
  void UpdateConsent() override {}
  void DisplayConsentPopup(std::shared_ptr<ModuleConsentMap> currentModuleConsents) override;
  void DisplayOptOutPopup(std::shared_ptr<ModuleConsentMap> currentModuleConsents) override;
};
