#pragma once
// The bases of every SDK module. A module is a component derived from
// ModuleTemplate, registered for type discovery under ModuleTemplate; the core
// finds it, creates it on a child object of its own and, when it derives from
// ModuleWithConsent, hands it to the consent feature.
//
//   BORER_REGISTER_TYPE(TamsaSDK::ModuleTemplate, MyModule, "My.Namespace.MyModule", 400);
#include <string>

#include "platform/Discovery.h"
#include "platform/Scene.h"

namespace TamsaSDK {

class TamsaSDKCore;

class ModuleTemplate : public platform::Component {
 public:
  /// The module's identifier; it keys the optional modules, the consent
  /// feature's module list and the stored consent map, so it never changes.
  virtual std::string Identifier() const = 0;
  /// Stores the core that created the module (set right after the module's creation code ran).
  void SetBundleCore(TamsaSDKCore* pCore);

 protected:
  virtual void SetIdentifier(std::string value) = 0;
  /// The core that created the module; absent during the module's own creation code.
  platform::Ref<TamsaSDKCore> core;
};

/// A module whose work depends on the user's consent.
class ModuleWithConsent : public ModuleTemplate {
 public:
  /// The consent answer the module recorded, false until it records one.
  bool ConsentStatut() const { return consentStatut_; }
  /// Called by the consent feature each time it applies a consent decision to this module.
  virtual void ConsentUpdate(bool status) = 0;

 protected:
  void SetConsentStatut(bool value) { consentStatut_ = value; }

 private:
  bool consentStatut_ = false;
};

}  // namespace TamsaSDK
