// The law popups: the GDPR consent popup's switches, fills, warning, sprite,
// button state and scaling; validation order and the shared map; the opt-out
// popup's rows; the CCPA law; the privacy link.
#include <gtest/gtest.h>

#include "tests/sdk/consent/ConsentTestSupport.h"
#include "sdk/consent/ConsentLaw.h"
#include "sdk/consent/ConsentPopups.h"

namespace consent_test {
namespace {

using platform::GameObject;

// Collects what the callback delivered. The count starts at 0 so that both a missing and a
// repeated call show, and popupObject is a Ref that turns false once the popup's object is
// destroyed.
struct Answer {
  int calls = 0;
  std::shared_ptr<ModuleConsentMap> map;
  Status status = Status::UNKNOWN;
  platform::Ref<GameObject> popupObject;
  bool popupAliveDuringCallback = false;
};

std::shared_ptr<ModuleConsentMap> Map(std::initializer_list<std::pair<const std::string, bool>> entries) {
  return std::make_shared<ModuleConsentMap>(entries);
}

// Shows the GDPR consent popup through the law, as the feature does, and starts it.
GDPRConsentPopup* ShowConsent(ConsentWorld& w, std::shared_ptr<ModuleConsentMap> map, Answer& answer,
                              float panelWidth = 0) {
  // The law is local and gone when this function returns, while the popup lives on. Popup and
  // callback must therefore not depend on the law object after the popup has been shown.
  GDPRConsentLaw law;
  // The lambda keeps a reference to the caller's Answer, which has to outlive the popup. It reads
  // popupObject when it is called, so filling that in after the popup has been shown is early
  // enough.
  law.SetCallback([&answer](std::shared_ptr<ModuleConsentMap> m, Status s) {
    ++answer.calls;
    answer.map = std::move(m);
    answer.status = s;
    answer.popupAliveDuringCallback = static_cast<bool>(answer.popupObject);
  });
  law.DisplayConsentPopup(std::move(map));
  GDPRConsentPopup* popup = w.world.FindObjectOfType<GDPRConsentPopup>();
  if (popup) answer.popupObject = popup->gameObject();
  // The width is set before the first frame because the popup chooses its scaling when it starts.
  // With 0 the template's own width stays.
  if (popup && panelWidth > 0) popup->popupTransform->sizeDelta.x = panelWidth;
  w.world.Step(kFrame);
  return popup;
}

TEST(GdprConsentPopup, SliderClickTogglesFromExactlyZero) {
  ConsentWorld w;
  Answer answer;
  GDPRConsentPopup* popup = ShowConsent(w, Map({}), answer);
  ASSERT_NE(popup, nullptr);
  platform::Slider* s = popup->confirmSlider.get();
  // The middle value shows the rule: 0.5 goes to 0, so a click switches on from exactly 0 and
  // switches off from anything else.
  for (auto [from, to] : {std::pair{0.0f, 1.0f}, {1.0f, 0.0f}, {0.5f, 0.0f}}) {
    s->SetValueWithoutNotify(from);
    popup->SliderClick(s);
    EXPECT_EQ(s->value(), to) << from;
  }
}

TEST(GdprConsentPopup, ValidateButtonFollowsBothSwitches) {
  struct Case {
    float confirm, consent;
  };
  ConsentWorld w;
  Answer answer;
  GDPRConsentPopup* popup = ShowConsent(w, Map({}), answer);
  ASSERT_NE(popup, nullptr);
  // Sprites are compared by address, so the image has to show the very object from the resource
  // store.
  const platform::Sprite* ok = w.world.resources().LoadSprite(kValidateSpritePath);
  const platform::Sprite* grey = w.world.resources().LoadSprite(kValidateGreySpritePath);
  auto* image = popup->validateBtn->GetComponent<platform::Image>();
  // The template starts disabled.
  EXPECT_FALSE(popup->validateBtn->interactable);
  EXPECT_EQ(image->sprite, grey);

  // 0.99 is close to the end but counts as off. The closing 1/1 follows 0/0 to show that the
  // button comes back after having been disabled.
  for (Case c : {Case{1, 1}, Case{1, 0}, Case{0, 1}, Case{0.99f, 1}, Case{0, 0}, Case{1, 1}}) {
    SCOPED_TRACE(testing::Message() << c.confirm << "/" << c.consent);
    popup->confirmSlider->SetValueWithoutNotify(c.confirm);
    popup->consentSlider->SetValueWithoutNotify(c.consent);
    // SetValueWithoutNotify fires no event, so the check is called by hand. It runs once, after
    // both sliders have their new values.
    popup->ValueChangeCheck();
    bool both = c.confirm == 1 && c.consent == 1;
    EXPECT_EQ(popup->confirmSliderFill->fillAmount, c.confirm == 1 ? 1.0f : 0.0f);
    EXPECT_EQ(popup->consentSliderFill->fillAmount, c.consent == 1 ? 1.0f : 0.0f);
    EXPECT_EQ(popup->warningText->color.a, both ? 0.0f : 1.0f);
    EXPECT_EQ(popup->warningText->color.r, 0.86f);  // only the alpha changes
    EXPECT_EQ(image->sprite, both ? ok : grey);
    EXPECT_EQ(popup->validateBtn->interactable, both);
  }
}

TEST(GdprConsentPopup, TappingTheSwitchesRunsTheTemplateBindings) {
  ConsentWorld w;
  Answer answer;
  GDPRConsentPopup* popup = ShowConsent(w, Map({{"Analytics", false}}), answer);
  ASSERT_NE(popup, nullptr);
  // A click on a disabled button must not reach the callback; otherwise consent could be given
  // with both switches still off.
  popup->validateBtn->Click();  // disabled: nothing
  EXPECT_EQ(answer.calls, 0);
  // The clicks go through the buttons on the sliders and never call SliderClick or
  // ValueChangeCheck directly, so a missing binding in the template would fail here.
  popup->confirmSlider->GetComponent<platform::Button>()->Click();
  EXPECT_FALSE(popup->validateBtn->interactable);
  popup->consentSlider->GetComponent<platform::Button>()->Click();
  EXPECT_TRUE(popup->validateBtn->interactable);
  popup->validateBtn->Click();
  EXPECT_EQ(answer.calls, 1);
}

TEST(GdprConsentPopup, MissingSpriteLeavesTheImageButStillTogglesTheButton) {
  ConsentWorld w;
  Answer answer;
  GDPRConsentPopup* popup = ShowConsent(w, Map({}), answer);
  ASSERT_NE(popup, nullptr);
  platform::Resources empty;  // a store without the two sprites
  auto* image = popup->validateBtn->GetComponent<platform::Image>();
  platform::Sprite own{"own"};
  image->sprite = &own;
  // The store is emptied after the popup has started, so the sprite lookup in the next check finds
  // nothing. The image must then keep its own sprite and not be set to null.
  w.world.resources() = empty;
  popup->confirmSlider->SetValueWithoutNotify(1);
  popup->consentSlider->SetValueWithoutNotify(1);
  popup->ValueChangeCheck();
  EXPECT_EQ(image->sprite, &own);
  EXPECT_TRUE(popup->validateBtn->interactable);
  EXPECT_EQ(popup->warningText->color.a, 0.0f);
}

TEST(GdprConsentPopup, NarrowPanelsScaleTheCanvas) {
  struct Case {
    float width;
    platform::Vector2 resolution;
  };
  const platform::Vector2 unchanged{1125, 2000};
  // A narrow panel raises the reference height to 2000 * 1125 / width: 1000 gives 2250 and 750
  // gives 3000. From 1125 up nothing changes; the formula would give about 1607 for 1400, but the
  // height stays at 2000.
  for (Case c : {Case{1000, {1125, 2250}}, Case{750, {1125, 3000}}, Case{1125, unchanged}, Case{1400, unchanged}}) {
    SCOPED_TRACE(c.width);
    ConsentWorld w;
    Answer answer;
    GDPRConsentPopup* popup = ShowConsent(w, Map({}), answer, c.width);
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->canvasScaler->referenceResolution.x, c.resolution.x);
    EXPECT_EQ(popup->canvasScaler->referenceResolution.y, c.resolution.y);
    EXPECT_TRUE(popup->gameObject()->activeSelf());
  }
}

TEST(GdprConsentPopup, ValidationGrantsTheSharedMapThenCloses) {
  ConsentWorld w;
  Answer answer;
  auto map = Map({{"Analytics", false}, {"AdsMediationModule", false}, {"Acquisition", false}});
  GDPRConsentPopup* popup = ShowConsent(w, map, answer);
  ASSERT_NE(popup, nullptr);
  // ValidateClick destroys the popup, so its plain pointer must not be used afterwards. The Ref
  // can still be asked whether the object exists.
  platform::Ref<GameObject> object(popup->gameObject());
  popup->ValidateClick();
  EXPECT_EQ(answer.calls, 1);
  EXPECT_EQ(answer.status, Status::OPTIN);
  EXPECT_EQ(answer.map, map);  // the very same object
  EXPECT_EQ(*map, *Map({{"Analytics", true}, {"AdsMediationModule", true}, {"Acquisition", true}}));
  // The callback runs before the popup closes, so a receiver can still use the popup's object
  // while handling the answer.
  EXPECT_TRUE(answer.popupAliveDuringCallback);
  EXPECT_FALSE(object);
}

TEST(GdprConsentPopup, PrivacyLinkOpensTheConfiguredPage) {
  ConsentSettings settings;
  settings.privacyPolicyUrl = "https://publisher.example/privacy";
  ConsentWorld w(settings);
  std::vector<std::string> opened;
  w.world.openUrl = [&opened](const std::string& url) {
    opened.push_back(url);
    return true;
  };
  Answer answer;
  GDPRConsentPopup* popup = ShowConsent(w, Map({}), answer);
  ASSERT_NE(popup, nullptr);
  popup->privatePolicyLink->Click();
  // Comparing the whole list also proves that one click opens the page once.
  EXPECT_EQ(opened, std::vector<std::string>{"https://publisher.example/privacy"});
  // With the handler removed, opening the link has to end in a warning and must not call an empty
  // function.
  w.world.openUrl = nullptr;
  popup->OpenPrivacyLink();
  EXPECT_TRUE(w.HasLine("[TmLog - WARNING] Can't open the privacy policy: no URL handler"));
}

TEST(GdprConsentPopup, NoCallbackStillChangesTheMapAndCloses) {
  ConsentWorld w;
  auto map = Map({{"Analytics", false}});
  GDPRConsentLaw law;
  // No callback has been set on this law. Granting the map and closing must not depend on one.
  law.DisplayConsentPopup(map);
  auto* popup = w.world.FindObjectOfType<GDPRConsentPopup>();
  ASSERT_NE(popup, nullptr);
  platform::Ref<GameObject> object(popup->gameObject());
  w.world.Step(kFrame);
  popup->ValidateClick();
  EXPECT_TRUE(*map->get("Analytics"));
  EXPECT_FALSE(object);
}

// Shows the opt-out popup and starts it.
GDPROptOutPopup* ShowOptOut(ConsentWorld& w, std::shared_ptr<ModuleConsentMap> map, Answer& answer) {
  GDPRConsentLaw law;
  law.SetCallback([&answer](std::shared_ptr<ModuleConsentMap> m, Status s) {
    ++answer.calls;
    answer.map = std::move(m);
    answer.status = s;
  });
  law.DisplayOptOutPopup(std::move(map));
  w.world.Step(kFrame);
  return w.world.FindObjectOfType<GDPROptOutPopup>();
}

TEST(GdprOptOutPopup, OneRowPerModuleInMapOrder) {
  ConsentWorld w;
  Answer answer;
  auto map = Map({{"Analytics", true}, {"Acquisition", false}});
  GDPROptOutPopup* popup = ShowOptOut(w, map, answer);
  ASSERT_NE(popup, nullptr);
  platform::Transform* zone = popup->sliderZone.get();
  ASSERT_EQ(zone->childCount(), 2);
  std::vector<std::pair<std::string, float>> rows;
  for (int i = 0; i < zone->childCount(); ++i) {
    auto* row = zone->GetChild(i)->gameObject()->GetComponent<ConsentSliderController>();
    // Name and value are read from the row itself, in child order. This shows that the rows follow
    // the map's order and start from its current values, true as 1 and false as 0.
    rows.emplace_back(row->moduleName->text, row->GetSliderValue());
  }
  EXPECT_EQ(rows, (std::vector<std::pair<std::string, float>>{{"Analytics", 1.0f}, {"Acquisition", 0.0f}}));

  // Moving the slider alone decides nothing; ValidateClick is what carries the slider values into
  // the shared map.
  popup->sliderList.get("Analytics")->get()->consentSlider->SetValue(0);
  popup->ValidateClick();
  EXPECT_EQ(answer.calls, 1);
  EXPECT_EQ(answer.status, Status::OPTOUT);
  EXPECT_EQ(answer.map, map);
  EXPECT_EQ(*map, *Map({{"Analytics", false}, {"Acquisition", false}}));
}

TEST(GdprOptOutPopup, RowsStackDownFromTheTopOfTheZoneWithoutOverlapping) {
  ConsentWorld w;
  Answer answer;
  auto map = Map({{"Analytics", true}, {"AdsMediationModule", true}, {"Acquisition", true}});
  GDPROptOutPopup* popup = ShowOptOut(w, map, answer);
  ASSERT_NE(popup, nullptr);
  platform::Transform* zone = popup->sliderZone.get();
  ASSERT_EQ(zone->childCount(), 3);
  // Positions are measured from the middle of the zone, so its top is half its height and its
  // bottom the negative of that: a zone 600 high runs from 300 to -300.
  const float zoneTop = zone->gameObject()->GetComponent<platform::RectTransform>()->sizeDelta.y / 2;
  float previousBottom = zoneTop;
  for (int i = 0; i < zone->childCount(); ++i) {
    auto* rect = zone->GetChild(i)->gameObject()->GetComponent<platform::RectTransform>();
    ASSERT_NE(rect, nullptr);
    const float top = rect->anchoredPosition.y + rect->sizeDelta.y / 2;
    // The top of a row may touch the bottom of the one above. The small tolerance absorbs rounding
    // in the halved heights.
    EXPECT_LE(top, previousBottom + 1e-3f) << "row " << i << " overlaps the one above";
    previousBottom = rect->anchoredPosition.y - rect->sizeDelta.y / 2;
  }
  EXPECT_GE(previousBottom, -zoneTop) << "the rows fit the zone";
}

TEST(GdprOptOutPopup, OnlyASliderAtExactlyOneKeepsConsent) {
  ConsentWorld w;
  Answer answer;
  auto map = Map({{"A", true}, {"B", true}, {"C", false}});
  GDPROptOutPopup* popup = ShowOptOut(w, map, answer);
  ASSERT_NE(popup, nullptr);
  popup->sliderList.get("A")->get()->consentSlider->SetValue(0.7f);
  popup->sliderList.get("C")->get()->consentSlider->SetValue(1.0f);
  // The template binds the validate button.
  for (auto* b : popup->gameObject()->GetComponentsInChildren<platform::Button>()) b->Click();
  EXPECT_EQ(answer.calls, 1);
  // A at 0.7 counts as refused, B was left at 1 and stays, and C was moved from 0 to 1 and is
  // granted. The opt-out popup can therefore also give consent back.
  EXPECT_EQ(*map, *Map({{"A", false}, {"B", true}, {"C", true}}));
  w.world.Step(kFrame);
  EXPECT_EQ(w.world.FindObjectOfType<ConsentSliderController>(), nullptr);  // rows went with the popup
}

TEST(ConsentSliderController, ReadsAndWritesItsSlider) {
  ConsentWorld w;
  // The row is created from its template without a popup, and no frame is stepped, so the setters
  // must work before the row has started.
  GameObject* row = platform::Instantiate(w.world.resources().LoadTemplate(kModuleConsentSliderPath));
  auto* c = row->GetComponent<ConsentSliderController>();
  c->SetModuleName("Analytics");
  c->SetSliderValue(true);
  EXPECT_EQ(c->moduleName->text, "Analytics");
  EXPECT_EQ(c->GetSliderValue(), 1.0f);
  c->SetSliderValue(false);
  EXPECT_EQ(c->GetSliderValue(), 0.0f);
}

TEST(CcpaConsentLaw, GrantsAtOnceWithoutCreatingAnything) {
  ConsentWorld w;
  CCPAConsentLaw law;
  Answer answer;
  law.SetCallback([&answer](std::shared_ptr<ModuleConsentMap> m, Status s) {
    ++answer.calls;
    answer.map = std::move(m);
    answer.status = s;
  });
  auto map = Map({{"Analytics", false}, {"Acquisition", false}});
  size_t objects = w.world.objectCount();
  law.DisplayConsentPopup(map);
  EXPECT_EQ(w.world.objectCount(), objects);
  // The answer arrives inside DisplayConsentPopup itself, before any frame, so a caller must be
  // ready for the callback to run during the call.
  EXPECT_EQ(answer.calls, 1);
  EXPECT_EQ(answer.status, Status::OPTIN);
  EXPECT_EQ(answer.map, map);
  EXPECT_EQ(*map, *Map({{"Analytics", true}, {"Acquisition", true}}));
}

TEST(CcpaConsentPopup, ValidationAnswersOptInWithTheMapUnchanged) {
  ConsentWorld w;
  GameObject* o = w.world.CreateObject("CCPA");
  auto* popup = o->AddComponent<CCPAConsentPopup>();
  Answer answer;
  auto map = Map({{"Analytics", false}});
  popup->Init(
      [&answer](std::shared_ptr<ModuleConsentMap> m, Status s) {
        ++answer.calls;
        answer.map = std::move(m);
        answer.status = s;
      },
      map);
  // This reports OPTOUT and leaves the object alive, so the popup can still be validated and
  // answer a second time.
  popup->ConcludeOptOutContent();
  EXPECT_EQ(answer.status, Status::OPTOUT);
  EXPECT_TRUE(o->alive());  // concluding closes nothing
  popup->ValidateClick();
  EXPECT_EQ(answer.calls, 2);
  EXPECT_EQ(answer.status, Status::OPTIN);
  // The popup hands the map on as it got it, still false, while reporting OPTIN. Granting the
  // modules is done by the law in the test above, not by this popup.
  EXPECT_FALSE(*map->get("Analytics"));
  EXPECT_FALSE(o->alive());
}

TEST(ConsentLawRegistry, HoldsTheTwoLawsByClassName) {
  ConsentWorld w;
  w.CreateSdk(true);
  // The names are already registered after creation, before any frame, and come out in
  // alphabetical order. The log lines below appear with the first step.
  EXPECT_EQ(w.feature->managedLawNames(), (std::vector<std::string>{"CCPAConsentLaw", "GDPRConsentLaw"}));
  w.world.Step(kFrame);
  EXPECT_TRUE(w.HasLine("[TmLog - DEBUG] Variable Find with ConsentLaw Type = CCPAConsentLaw"));
  EXPECT_TRUE(w.HasLine("[TmLog - DEBUG] Variable Find with ConsentLaw Type = GDPRConsentLaw"));
}

}  // namespace
}  // namespace consent_test
