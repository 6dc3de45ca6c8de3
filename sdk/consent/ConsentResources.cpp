/*
 * Builds the consent popups in code and registers them, with their sprites and the settings, under
 * the paths the popups and laws load from. Each template is a builder function that receives the
 * world, creates the object tree, fills the popup's references and connects the listeners. The
 * module row is a template of its own, which the opt-out popup instantiates once per module when
 * it starts. Registration therefore has to come before a law shows a popup.
 */
#include "sdk/consent/ConsentResources.h"

#include <memory>

#include "platform/Ui.h"
#include "sdk/consent/ConsentPopups.h"

using platform::Button;
using platform::Canvas;
using platform::CanvasScaler;
using platform::Color;
using platform::GameObject;
using platform::Image;
using platform::RectTransform;
using platform::Ref;
using platform::Slider;
using platform::Text;
using platform::Vector2;
using platform::World;

namespace {

// Opaque, so the warning is visible from the moment the popup is built; EnableValidateBtn later
// changes just the alpha.
constexpr Color kWarningRed{0.86f, 0.2f, 0.2f, 1.0f};
constexpr Color kPanelWhite{1.0f, 1.0f, 1.0f, 1.0f};
constexpr Color kDarkText{0.15f, 0.15f, 0.2f, 1.0f};
// Popups draw above the game's own canvases.
constexpr int kPopupSortingOrder = 100;

// A null `parent` creates the object without one, as the module row needs: it gets its parent
// after it has been instantiated.
GameObject* UiObject(World& w, const char* name, GameObject* parent, Vector2 size, Vector2 position) {
  GameObject* o = w.CreateObject(name, parent ? &parent->transform() : nullptr);
  auto* rect = o->AddComponent<RectTransform>();
  rect->sizeDelta = size;
  rect->anchoredPosition = position;
  return o;
}

// The component is returned for callers that keep a reference to it, such as the warning and the
// module name.
Text* Label(World& w, const char* name, GameObject* parent, Vector2 size, Vector2 position, std::string text,
            int fontSize = 36, Color color = kDarkText) {
  GameObject* o = UiObject(w, name, parent, size, position);
  auto* t = o->AddComponent<Text>();
  t->text = std::move(text);
  t->fontSize = fontSize;
  t->color = color;
  return t;
}

// `scaler` must not be null. The resolution set here is a starting value: the GDPR consent popup
// replaces it in Start when its panel is narrower than the reference width, while the opt-out
// popup keeps it.
GameObject* CanvasRoot(World& w, const char* name, CanvasScaler** scaler) {
  GameObject* root = w.CreateObject(name);
  root->AddComponent<Canvas>()->sortingOrder = kPopupSortingOrder;
  *scaler = root->AddComponent<CanvasScaler>();
  (*scaler)->referenceResolution = Vector2(GDPRConsentPopup::kReferenceWidth, GDPRConsentPopup::kReferenceHeight);
  return root;
}

// An acceptance switch: a slider the player taps (the button on the same object is the tap
// target), with its fill image and a caption.
struct Switch {
  // Plain pointers to components that belong to the created objects; the caller stores them in the
  // popup's Refs.
  Slider* slider;
  Image* fill;
};
// The slider covers x from -450 to -310 and the caption from -270 to 430, which leaves a gap of 40
// between them.
Switch AcceptanceSwitch(World& w, const char* name, GameObject* panel, float y, std::string caption) {
  GameObject* o = UiObject(w, name, panel, {140, 70}, {-380, y});
  auto* slider = o->AddComponent<Slider>();
  // The binding loop in BuildConsentCanvas fetches this button from the slider's object and uses
  // it without a null test, so both must stay on one object.
  o->AddComponent<Button>();
  GameObject* fill = UiObject(w, "Fill", o, {140, 70}, {});
  auto* image = fill->AddComponent<Image>();
  image->color = Color(0.3f, 0.75f, 0.4f, 1.0f);
  image->fillAmount = 0.0f;
  Label(w, "Label", panel, {700, 110}, {80, y}, std::move(caption), 30);
  return {slider, image};
}

GameObject* BuildConsentCanvas(World& w, const std::string& privacyPolicyUrl) {
  CanvasScaler* scaler = nullptr;
  GameObject* root = CanvasRoot(w, "GDPRCanvas", &scaler);
  // The popup component sits on the root: ShowPopup looks for it on the instantiated object, and
  // closing destroys the component's own object, which here is the whole canvas.
  auto* popup = root->AddComponent<GDPRConsentPopup>();

  // The width matters beyond the looks: SetPopupScaling compares it with 1125 and derives the
  // canvas resolution from it.
  GameObject* panel = UiObject(w, "Panel", root, {1000, 1500}, {});
  panel->AddComponent<Image>()->color = kPanelWhite;
  Label(w, "Title", panel, {900, 100}, {0, 620}, "Your privacy", 56);
  Label(w, "Body", panel, {900, 360}, {0, 360},
        "We and our partners use your data to measure the game's use, to attribute installs and to show ads. "
        "You can change your choice at any time.",
        30);
  Switch confirm = AcceptanceSwitch(w, "ConfirmSlider", panel, 80, "I confirm that I am 16 years old or over");
  Switch consent = AcceptanceSwitch(w, "ConsentSlider", panel, -80,
                                    "I agree to the processing of my personal data for these purposes");
  Text* warning = Label(w, "WarningText", panel, {900, 80}, {0, -240},
                        "Please accept both to continue", 30, kWarningRed);

  GameObject* privacy = UiObject(w, "PrivacyPolicyButton", panel, {500, 70}, {0, -360});
  auto* privacyButton = privacy->AddComponent<Button>();
  Label(w, "Text", privacy, {500, 70}, {}, "Privacy policy", 30, Color(0.2f, 0.4f, 0.85f, 1.0f));

  // Starts disabled, so the popup cannot be validated before both switches are on.
  GameObject* validate = UiObject(w, "ValidateButton", panel, {420, 120}, {0, -560});
  auto* validateButton = validate->AddComponent<Button>();
  validateButton->interactable = false;
  auto* validateImage = validate->AddComponent<Image>();
  validateImage->sprite = w.resources().LoadSprite(kValidateGreySpritePath);
  Label(w, "Text", validate, {420, 120}, {}, "OK", 44, Color::white());

  // The references have to be set before the popup's Start, which uses the button, the panel and
  // the scaler. A reference left empty is skipped there, so the popup would come up unscaled or
  // with a dead button.
  popup->confirmSlider = confirm.slider;
  popup->consentSlider = consent.slider;
  popup->confirmSliderFill = confirm.fill;
  popup->consentSliderFill = consent.fill;
  popup->warningText = warning;
  popup->privatePolicyLink = privacyButton;
  popup->validateBtn = validateButton;
  // The panel's rectangle and not the root's, because scaling starts from the panel's width.
  popup->popupTransform = panel->GetComponent<RectTransform>();
  popup->canvasScaler = scaler;
  popup->privacyPolicyUrl = privacyPolicyUrl;

  // Bindings; ValidateClick is wired by the popup itself when it starts.
  for (Slider* s : {confirm.slider, consent.slider}) {
    // Held as a Ref and not as the raw loop pointer, so a tap that arrives after the slider has
    // gone does nothing.
    Ref<Slider> target(s);
    s->GetComponent<Button>()->onClick.AddListener(WhileAlive(popup, [target](GDPRConsentPopup& p) {
      if (target) p.SliderClick(target.get());
    }));
    // Bound to the slider's value and not to the tap, so the fills, the warning and the button
    // follow each change the slider reports.
    s->onValueChanged.AddListener(WhileAlive(popup, [](GDPRConsentPopup& p, float) { p.ValueChangeCheck(); }));
  }
  privacyButton->onClick.AddListener(WhileAlive(popup, &GDPRConsentPopup::OpenPrivacyLink));
  return root;
}

GameObject* BuildOptOutCanvas(World& w) {
  CanvasScaler* scaler = nullptr;
  GameObject* root = CanvasRoot(w, "GDPROptOutCanvas", &scaler);
  auto* popup = root->AddComponent<GDPROptOutPopup>();

  GameObject* panel = UiObject(w, "Panel", root, {1000, 1500}, {});
  panel->AddComponent<Image>()->color = kPanelWhite;
  Label(w, "Title", panel, {900, 100}, {0, 620}, "Manage your consent", 56);
  Label(w, "Body", panel, {900, 160}, {0, 480}, "Switch off what you do not want, then validate.", 30);
  // Rows are 110 high with a gap of 20, so six of them take 6 * 110 + 5 * 20 = 760 of the 800
  // available.
  GameObject* zone = UiObject(w, "SliderZone", panel, {900, 800}, {0, 20});

  // Left interactable from the start, unlike the consent popup's button: any combination of
  // sliders is a valid answer here.
  GameObject* validate = UiObject(w, "ValidateButton", panel, {420, 120}, {0, -560});
  auto* validateButton = validate->AddComponent<Button>();
  validate->AddComponent<Image>()->sprite = w.resources().LoadSprite(kValidateSpritePath);
  Label(w, "Text", validate, {420, 120}, {}, "Validate", 44, Color::white());

  popup->sliderZone = &zone->transform();
  // Wired here because the opt-out popup's Start only builds rows. Adding a listener there as well
  // would answer twice for one click.
  validateButton->onClick.AddListener(WhileAlive(popup, &GDPROptOutPopup::ValidateClick));
  return root;
}

GameObject* BuildModuleRow(World& w) {
  GameObject* row = UiObject(w, "ModuleConsentSlider", nullptr, {900, 110}, {});
  // On the row's root object, where DisplayModuleSlider looks for it.
  auto* controller = row->AddComponent<ConsentSliderController>();
  // Empty until DisplayModuleSlider sets the module's name.
  controller->moduleName = Label(w, "ModuleName", row, {600, 110}, {-150, 0}, "", 36);
  GameObject* sliderObject = UiObject(w, "Slider", row, {180, 70}, {330, 0});
  controller->consentSlider = sliderObject->AddComponent<Slider>();
  return row;
}

}  // namespace

// The settings are copied, so a later change to the caller's object does not reach the registered
// asset or the popups.
void RegisterConsentResources(platform::Resources& resources, const ConsentSettings& settings) {
  resources.RegisterAsset(kConsentSettingsPath, std::make_shared<ConsentSettings>(settings));
  resources.RegisterSprite(kValidateSpritePath, platform::Sprite{"btn_gdpr_ok", Color(0.2f, 0.7f, 0.35f, 1.0f)});
  resources.RegisterSprite(kValidateGreySpritePath, platform::Sprite{"btn_gdpr_ok_grey", Color(0.6f, 0.6f, 0.6f, 1.0f)});
  std::string privacyPolicyUrl = settings.privacyPolicyUrl;
  // The lambda owns its copy of the address, because it runs after this function and its locals
  // are gone.
  resources.RegisterTemplate(kGDPRCanvasPath,
                             [privacyPolicyUrl](World& w) { return BuildConsentCanvas(w, privacyPolicyUrl); });
  resources.RegisterTemplate(kGDPROptOutCanvasPath, [](World& w) { return BuildOptOutCanvas(w); });
  // Without this template the opt-out popup would open with no rows, and validating it would
  // withdraw every module's consent.
  resources.RegisterTemplate(kModuleConsentSliderPath, [](World& w) { return BuildModuleRow(w); });
}
