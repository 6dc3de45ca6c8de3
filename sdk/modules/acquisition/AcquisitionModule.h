#pragma once
// The acquisition module: reports the install and the game's events to the
// attribution service through one wrapper (the first concrete AcquisitionSDK
// type). The wrapper starts with the first granted consent and is opted out
// when consent is withdrawn; events pass only while the module has consent.
#include <memory>
#include <optional>
#include <string>

#include "sdk/core/ModuleTemplate.h"
#include "sdk/core/Value.h"
#include "sdk/modules/acquisition/AcquisitionSDK.h"

namespace TamsaSDK::AcquisitionModule {

class AcquisitionModule : public ModuleWithConsent {
 public:
  /// The wrapper, or null when the program has none.
  std::unique_ptr<AcquisitionSDK> acquisitionSDK;

  std::string Identifier() const override { return identifier_; }

  /// Creation: the identifier "Acquisition", then the wrapper.
  void Awake() override;
  /// Stores the answer; starts the wrapper on the first grant, opts it out on a later refusal.
  void ConsentUpdate(bool status) override;
  /// Passes the event to the wrapper while the module has consent.
  void TrackEvent(const std::string& event_name, const std::optional<TextParameters>& paramater = std::nullopt);

  /// True once the wrapper has been started.
  bool IsInit() const { return isInit; }

 protected:
  void SetIdentifier(std::string value) override { identifier_ = std::move(value); }

 private:
  void AssignAcquisitionSDK();
  void TryInializeSDK();
  void InitializeSDK();

  std::string identifier_;
  bool isInit = false;
};

}  // namespace TamsaSDK::AcquisitionModule
