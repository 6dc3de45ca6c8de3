/*
 * Runs the consent popups from the first tap to the answer. A law's Init hands over the callback
 * and the shared module map; for the opt-out popup it has to come before Start, which builds the
 * rows from that map. In the GDPR popup each switch change refreshes the fills, the warning and
 * the validate button, while the opt-out popup reads its sliders at validation. Validation writes
 * the choices into the shared map first, then calls the callback, and destroys the popup's scene
 * object last.
 */
#include "sdk/consent/ConsentPopups.h"

#include <vector>

#include "platform/Resources.h"
#include "sdk/consent/ConsentResources.h"
#include "sdk/core/LogText.h"
#include "sdk/core/TmLog.h"

using TamsaSDK::Concat;
using TamsaSDK::TmLoggingFeature::TmLog;
using TamsaSDK::TmLoggingFeature::TmLogLevel;

namespace {

// A snapshot, so the validate handlers can write to the map without walking it at the same time.
// Each key comes from the map itself, so those writes overwrite and do not insert.
std::vector<std::string> KeysOf(const ModuleConsentMap& map) {
  std::vector<std::string> keys;
  for (const auto& entry : map) keys.push_back(entry.first);
  return keys;
}

// Answers and then removes the popup. The callback may run the whole apply chain (modules,
// file, the game's ConsentLawAccepted) before it returns; the popup goes only afterwards.
void AnswerAndClose(platform::Component& popup, const ConsentsUpdatedCallback& callback,
                    const std::shared_ptr<ModuleConsentMap>& modules, ConsentData::Status status) {
  // Taken before the call, since `popup` and the members behind the two reference parameters may
  // be gone once the answer returns. The object is tested again before it is destroyed.
  platform::Ref<platform::GameObject> object(popup.gameObject());
  ConsentsUpdatedCallback answer = callback;  // the chain may destroy the popup
  if (answer) answer(modules, status);
  if (object) object->world().Destroy(object.get());
}

}  // namespace

// ---- base ------------------------------------------------------------------

void ConsentLawPopup::Init(ConsentsUpdatedCallback pCallback, std::shared_ptr<ModuleConsentMap> currentModuleConsents) {
  callback = std::move(pCallback);
  moduleConsents = std::move(currentModuleConsents);
}

void ConsentLawPopup::ConcludeOptInContent() {
  // Calls a local copy, because the answer can end in the destruction of this popup and of its
  // `callback` member while the function is still running.
  ConsentsUpdatedCallback answer = callback;
  if (answer) answer(moduleConsents, ConsentData::Status::OPTIN);
}

void ConsentLawPopup::ConcludeOptOutContent() {
  ConsentsUpdatedCallback answer = callback;
  if (answer) answer(moduleConsents, ConsentData::Status::OPTOUT);
}

// ---- GDPR consent popup ------------------------------------------------------

void GDPRConsentPopup::Start() {
  if (platform::Button* button = validateBtn.get()) {
    button->onClick.AddListener(platform::WhileAlive(this, &GDPRConsentPopup::ValidateClick));
  }
  // This test is the precondition of SetPopupScaling, which dereferences popupTransform without
  // checking it.
  if (popupTransform) SetPopupScaling();
}

void GDPRConsentPopup::SetPopupScaling() {
  float width = popupTransform->sizeDelta.x;
  // A panel without a width has not been laid out; there is nothing to scale from.
  if (!(width > 0.0f) || width >= kReferenceWidth) return;
  if (platform::CanvasScaler* scaler = canvasScaler.get()) {
    // With the template's 1000-wide panel the factor is 1125 / 1000 = 1.125, so the reference
    // resolution becomes 1125 x 2250. A panel of 1125 or more has already returned and keeps 1125
    // x 2000.
    float factor = kReferenceWidth / width;  // single precision, as the layout computes it
    scaler->referenceResolution = platform::Vector2(kReferenceWidth, factor * kReferenceHeight);
  }
  // Re-activating makes the canvas lay itself out again at the new resolution.
  gameObject()->SetActive(false);
  gameObject()->SetActive(true);
}

void GDPRConsentPopup::SliderClick(platform::Slider* target) {
  if (!target) return;
  target->SetValue(target->value() == 0.0f ? 1.0f : 0.0f);
}

void GDPRConsentPopup::ValueChangeCheck() {
  // Fills are all or nothing: a slider resting at 0.7 shows an empty fill, in step with
  // CheckSliders, which also accepts exactly 1.
  if (confirmSliderFill && confirmSlider) confirmSliderFill->fillAmount = confirmSlider->value() == 1.0f ? 1.0f : 0.0f;
  if (consentSliderFill && consentSlider) consentSliderFill->fillAmount = consentSlider->value() == 1.0f ? 1.0f : 0.0f;
  EnableValidateBtn(CheckSliders());
}

bool GDPRConsentPopup::CheckSliders() const {
  // A missing slider counts as not accepted, so the validate button is then disabled.
  return confirmSlider && consentSlider && confirmSlider->value() == 1.0f && consentSlider->value() == 1.0f;
}

void GDPRConsentPopup::EnableValidateBtn(bool enable) {
  // The warning is hidden through its alpha and stays active in the scene; it shows exactly when
  // the button is disabled.
  if (platform::Text* warning = warningText.get()) warning->color.a = enable ? 0.0f : 1.0f;
  ChangeButtonAsset(enable ? kValidateSpritePath : kValidateGreySpritePath);
  if (platform::Button* button = validateBtn.get()) button->interactable = enable;
}

void GDPRConsentPopup::ChangeButtonAsset(const char* spritePath) {
  const platform::Sprite* sprite = world().resources().LoadSprite(spritePath);
  if (!sprite || !validateBtn) return;  // a missing sprite leaves the button's image alone
  if (platform::Image* image = validateBtn->GetComponent<platform::Image>()) image->sprite = sprite;
}

void GDPRConsentPopup::OpenPrivacyLink() {
  const auto& openUrl = world().openUrl;
  if (!openUrl) {
    TmLog::Log("Can't open the privacy policy: no URL handler", TmLogLevel::WARNING);
    return;
  }
  // The hook reports failure by its return value; the popup stays open either way, so the player
  // can still answer.
  if (!openUrl(privacyPolicyUrl))
    TmLog::Log(Concat("Can't open the privacy policy ", privacyPolicyUrl), TmLogLevel::WARNING);
}

void GDPRConsentPopup::ValidateClick() {
  if (moduleConsents) {
    // Validation is possible only while the popup is shown, so this grants every module.
    for (const std::string& key : KeysOf(*moduleConsents)) (*moduleConsents)[key] = enabled();
  }
  // The map is filled before this call because the callback receives that same map object. With a
  // null map the popup still answers OPTIN, and passes the null on.
  AnswerAndClose(*this, callback, moduleConsents, ConsentData::Status::OPTIN);
}

// ---- module rows -------------------------------------------------------------

void ConsentSliderController::SetModuleName(const std::string& pModuleName) {
  if (moduleName) moduleName->text = pModuleName;
}

void ConsentSliderController::SetSliderValue(bool status) {
  if (consentSlider) consentSlider->SetValue(status ? 1.0f : 0.0f);
}

// A missing slider reads 0, which the opt-out validation records as consent withdrawn.
float ConsentSliderController::GetSliderValue() const { return consentSlider ? consentSlider->value() : 0.0f; }

// ---- opt-out popup -------------------------------------------------------------

void GDPROptOutPopup::Start() {
  sliderList = {};
  if (!moduleConsents) return;
  // Walks a copy of the map, so a change to the shared map while rows are being created cannot
  // disturb the loop.
  for (const auto& [identifier, consent] : ModuleConsentMap(*moduleConsents)) DisplayModuleSlider(identifier, consent);
}

// Each early return leaves the module without an entry in sliderList, and ValidateClick then
// records false for it. The other modules still get their rows.
void GDPROptOutPopup::DisplayModuleSlider(const std::string& moduleName, bool moduleStatus) {
  const platform::Template* tmpl = world().resources().LoadTemplate(kModuleConsentSliderPath);
  if (!tmpl) {
    TmLog::Log(Concat("Can't display module slider: no template ", kModuleConsentSliderPath), TmLogLevel::ERROR);
    return;
  }
  platform::GameObject* row = platform::Instantiate(tmpl, platform::Vector3{}, platform::Quaternion{}, nullptr);
  if (!row) return;
  ConsentSliderController* controller = row->GetComponent<ConsentSliderController>();
  if (!controller) {
    TmLog::Log("Can't display module slider: the row has no ConsentSliderController", TmLogLevel::ERROR);
    return;
  }
  controller->SetModuleName(moduleName);
  controller->SetSliderValue(moduleStatus);
  sliderList.insert_or_assign(moduleName, platform::Ref<ConsentSliderController>(controller));
  // The row must be a child of the zone before StackRow runs, because StackRow takes the row's
  // index from the zone's child count.
  row->transform().SetParent(sliderZone.get(), true);
  StackRow(row);
}

void GDPROptOutPopup::StackRow(platform::GameObject* row) {
  // The slider zone lays its rows out from its top edge, one under the other,
  // in the order the modules were registered.
  auto* rowRect = row->GetComponent<platform::RectTransform>();
  platform::Transform* zone = sliderZone.get();
  if (!rowRect || !zone) return;
  auto* zoneRect = zone->gameObject()->GetComponent<platform::RectTransform>();
  const float zoneHeight = zoneRect ? zoneRect->sizeDelta.y : 0.0f;
  const float rowHeight = rowRect->sizeDelta.y;
  // The row itself is already counted, so the first one gets index 0.
  const int index = zone->childCount() - 1;
  rowRect->anchor = {0.5f, 0.5f};
  // Measured from the zone's centre, with y pointing up. For an 800-high zone and 110-high rows
  // the first row sits at 400 - 55 = 345, the second at 345 - 130 = 215 and the third at 85.
  rowRect->anchoredPosition = {0.0f, zoneHeight / 2 - rowHeight / 2 - static_cast<float>(index) * (rowHeight + kRowSpacing)};
}

void GDPROptOutPopup::ValidateClick() {
  if (moduleConsents) {
    for (const std::string& key : KeysOf(*moduleConsents)) {
      // The lookup gives null for a module that got no row, and the Ref tests false once the row
      // is gone. Both cases store false, so consent is kept only where a live slider stands at 1.
      const platform::Ref<ConsentSliderController>* row = sliderList.get(key);
      (*moduleConsents)[key] = row && *row && (*row)->GetSliderValue() == 1.0f;
    }
  }
  // The status is OPTOUT even when every slider was left on; the individual choices travel in the
  // map.
  AnswerAndClose(*this, callback, moduleConsents, ConsentData::Status::OPTOUT);
}

void CCPAConsentPopup::ValidateClick() {
  AnswerAndClose(*this, callback, moduleConsents, ConsentData::Status::OPTIN);
}
