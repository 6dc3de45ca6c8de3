#pragma once
// The consent popups: components on the popup templates (ConsentResources.h
// builds the templates). A popup edits the module map it was given in place
// and hands the answer back through its callback, then destroys its own
// scene object.
#include <memory>
#include <string>

#include "platform/OrderedMap.h"
#include "platform/Scene.h"
#include "platform/Ui.h"
#include "sdk/consent/ConsentData.h"

/// Base of the popups: the callback and the very map object the law received.
class ConsentLawPopup : public platform::Component {
 public:
  /// Stores both; nothing is shown or computed yet.
  virtual void Init(ConsentsUpdatedCallback callback, std::shared_ptr<ModuleConsentMap> currentModuleConsents);
  /// Answers OPTIN with the map unchanged; nothing is destroyed (for any popup template).
  void ConcludeOptInContent();
  /// Answers OPTOUT with the map unchanged; nothing is destroyed.
  void ConcludeOptOutContent();

  const std::shared_ptr<ModuleConsentMap>& consents() const { return moduleConsents; }

 protected:
  ConsentsUpdatedCallback callback;
  std::shared_ptr<ModuleConsentMap> moduleConsents;
};

/// The GDPR consent popup: two acceptance switches; validation grants every module.
class GDPRConsentPopup : public ConsentLawPopup {
 public:
  // References set by the template, in this order.
  platform::Ref<platform::Slider> confirmSlider;
  platform::Ref<platform::Slider> consentSlider;
  platform::Ref<platform::Image> confirmSliderFill;
  platform::Ref<platform::Image> consentSliderFill;
  platform::Ref<platform::Text> warningText;
  platform::Ref<platform::Button> privatePolicyLink;
  platform::Ref<platform::Button> validateBtn;
  platform::Ref<platform::RectTransform> popupTransform;
  platform::Ref<platform::CanvasScaler> canvasScaler;
  /// The publisher's privacy-policy page, set by the template from the settings.
  std::string privacyPolicyUrl;

  /// Panels narrower than this are scaled up to it.
  static constexpr float kReferenceWidth = 1125.0f;
  static constexpr float kReferenceHeight = 2000.0f;

  /// Wires the validate button and applies the scaling rule.
  void Start() override;

  /// A tap on a switch: exactly 0 becomes 1, anything else 0.
  void SliderClick(platform::Slider* target);
  /// After a switch moved: fills, warning, validate button.
  void ValueChangeCheck();
  /// Opens the privacy-policy page through the world's URL hook.
  void OpenPrivacyLink();
  /// Grants every module, answers OPTIN, destroys the popup.
  void ValidateClick();

 private:
  bool CheckSliders() const;
  void EnableValidateBtn(bool enable);
  void ChangeButtonAsset(const char* spritePath);
  void SetPopupScaling();
};

/// One row of the opt-out popup: a module's name and its switch.
class ConsentSliderController : public platform::Component {
 public:
  platform::Ref<platform::Slider> consentSlider;
  platform::Ref<platform::Text> moduleName;

  void SetModuleName(const std::string& pModuleName);
  /// 1 for true, 0 for false.
  void SetSliderValue(bool status);
  /// The slider's value (0 when the slider is gone).
  float GetSliderValue() const;
};

/// The opt-out popup: one row per module; validation answers OPTOUT with each row's choice.
class GDPROptOutPopup : public ConsentLawPopup {
 public:
  /// Parent of the module rows, set by the template.
  platform::Ref<platform::Transform> sliderZone;
  /// Rows by module identifier, built when the popup starts.
  platform::OrderedMap<std::string, platform::Ref<ConsentSliderController>> sliderList;

  /// Builds one row per module, in the map's order.
  void Start() override;
  void DisplayModuleSlider(const std::string& moduleName, bool moduleStatus);
  /// A module keeps consent exactly when its row's slider stands at 1.
  void ValidateClick();

  /// Gap between two module rows, in canvas pixels.
  static constexpr float kRowSpacing = 20.0f;

 private:
  void StackRow(platform::GameObject* row);
};

/// A CCPA popup: no template shows it; validation answers OPTIN with the map unchanged.
class CCPAConsentPopup : public ConsentLawPopup {
 public:
  void ValidateClick();
};

/// A component type without behaviour, kept for templates that name it.
class OptoutPopup : public platform::Component {};
