// A first run that must ask for consent, played through the window with
// synthetic clicks: the GDPR popup drawn, its switches and validate button,
// the game scene it leads to, and an upgrade bought from the HUD.
#include <atomic>
#include <chrono>
#include <thread>

#include "game/economy/CanvasManager.h"
#include "game/economy/GameManager.h"
#include "platform/Ui.h"
#include "sdk/consent/ConsentPopups.h"
#include "sdk/consent/HeadlessConsent.h"
#include "sdk/core/TamsaSDKCore.h"
#include "tests/app/front/ProgramFrontTest.h"
#include "tests/support/GeoServer.h"

using namespace platform;
using namespace front_test;

namespace {

using GeoEndpoint = test_support::GeoServer;

class ConsentFrontTest : public ProgramFront {
 protected:
  /// A first run with the forced grant off, asking the loopback endpoint,
  /// until the consent popup is on screen.
  void StartUntilPopup() {
    Start(R"({"TamsaSDKCore": {"forceGrantConsent": false},
              "Consent": {"geolocationEndpoint": ")" + geo.url() + R"("}})");
    // The answer comes over the network: frames until the popup is drawn.
    ASSERT_TRUE(RunUntilAnswered([&] { return popup() && front->ui().Find("ValidateButton"); }));
    EXPECT_EQ(geo.hits.load(), 1);
    EXPECT_EQ(world().activeSceneIndex(), borer::kFirstScene);
  }
  GDPRConsentPopup* popup() { return world().FindObjectOfType<GDPRConsentPopup>(); }
  UiRect RectOf(const char* name) {
    const UiElement* e = front->ui().Find(name);
    EXPECT_NE(e, nullptr) << name;
    return e ? e->rect : UiRect{};
  }
  int Reddish(const UiRect& r) {
    return CountPixels(front->lastFrame(), r, [](const uint8_t* p) { return p[0] > 150 && p[1] < 110 && p[2] < 110; });
  }
  int Greenish(const UiRect& r) {
    return CountPixels(front->lastFrame(), r,
                       [](const uint8_t* p) { return p[1] > 120 && p[1] > p[0] + 40 && p[1] > p[2] + 30; });
  }

  GeoEndpoint geo{R"({"law":"GDPR"})"};
};

TEST_F(ConsentFrontTest, DrawsTheGdprPopup) {
  StartUntilPopup();
  const Picture& p = front->lastFrame();
  const UiRect panel = RectOf("Panel");
  // A white panel, scaled to fit the window.
  EXPECT_GT(panel.width(), 0.6f * static_cast<float>(p.width));
  EXPECT_LE(panel.width(), static_cast<float>(p.width));
  EXPECT_LE(panel.height(), static_cast<float>(p.height));
  EXPECT_LT(Distance(p.at(static_cast<int>(panel.x0) + 12, static_cast<int>(panel.centre().y)), Color::white()), 0.05f);
  // Its texts are drawn: title, body, the switches' captions.
  EXPECT_GT(DistinctColours(p, RectOf("Title")), 4);
  EXPECT_GT(DistinctColours(p, RectOf("Body")), 4);
  // Both switches off, the warning showing in red, the validate button grey.
  EXPECT_EQ(Greenish(RectOf("ConfirmSlider")), 0);
  EXPECT_EQ(Greenish(RectOf("ConsentSlider")), 0);
  EXPECT_GT(Reddish(RectOf("WarningText")), 30);
  const UiRect validate = RectOf("ValidateButton");
  EXPECT_EQ(Greenish(validate), 0);
  EXPECT_GT(DistinctColours(p, validate), 3) << "its caption";
}

TEST_F(ConsentFrontTest, AcceptingByClicksLoadsTheGameAndTheSpeedButtonBuys) {
  StartUntilPopup();
  GDPRConsentPopup* gdpr = popup();
  ASSERT_NE(gdpr, nullptr);

  // Validate does nothing while the switches are off.
  ASSERT_TRUE(ClickNamed(*front, "ValidateButton"));
  Frames(3);
  ASSERT_NE(popup(), nullptr);
  EXPECT_EQ(world().activeSceneIndex(), borer::kFirstScene);

  ASSERT_TRUE(ClickNamed(*front, "ConfirmSlider"));
  Frames(2);
  EXPECT_FLOAT_EQ(gdpr->confirmSlider->value(), 1.0f);
  EXPECT_GT(Greenish(RectOf("ConfirmSlider")), 100) << "its fill shows";
  EXPECT_GT(Reddish(RectOf("WarningText")), 30) << "one switch is not enough";

  ASSERT_TRUE(ClickNamed(*front, "ConsentSlider"));
  Frames(2);
  EXPECT_FLOAT_EQ(gdpr->consentSlider->value(), 1.0f);
  EXPECT_TRUE(gdpr->validateBtn->interactable);
  EXPECT_EQ(Reddish(RectOf("WarningText")), 0) << "the warning is hidden";
  EXPECT_GT(Greenish(RectOf("ValidateButton")), 200) << "the validate button lights up";

  ASSERT_TRUE(ClickNamed(*front, "ValidateButton"));
  ASSERT_TRUE(RunUntil([&] { return world().activeSceneIndex() == borer::kGameScene; }, 30));
  Frames(30);
  EXPECT_EQ(popup(), nullptr);

  auto* gm = world().FindObjectOfType<GameManager>();
  auto* hud = world().FindObjectOfType<CanvasManager>();
  ASSERT_NE(gm, nullptr);
  ASSERT_NE(hud, nullptr);
  Button* speed = hud->button1->GetComponent<Button>();
  ASSERT_TRUE(RunUntil([&] { return speed->interactable; }, 600)) << "affordable from the start money";
  Text* cost = hud->button1->transform().Find("Cost")->gameObject()->GetComponent<Text>();
  const std::string costBefore = cost->text;
  const int levelBefore = gm->speedLevel;
  const UiRect costRect = front->ui().Find(cost->gameObject())->rect;
  // The pointer rests away from the buttons whenever a picture is compared.
  auto pointerAway = [&] {
    WindowEvent away;
    away.kind = WindowEvent::Kind::MouseMove;
    away.position = {4, static_cast<float>(front->window().height()) * 0.5f};
    front->window().PushEvent(away);
    Frames(2);
  };
  pointerAway();
  const Picture before = front->lastFrame();

  ASSERT_TRUE(ClickNamed(*front, "SpeedButton"));
  pointerAway();
  EXPECT_EQ(gm->speedLevel, levelBefore + 1);
  EXPECT_EQ(cost->text, hud->DisplayCoins(gm->speedNextLvlCost));
  EXPECT_NE(cost->text, costBefore);
  // The new cost is what the button shows now ("100" to "200" redraws a glyph).
  const Picture& after = front->lastFrame();
  int changed = 0;
  for (int y = static_cast<int>(costRect.y0); y < static_cast<int>(costRect.y1); ++y)
    for (int x = static_cast<int>(costRect.x0); x < static_cast<int>(costRect.x1); ++x)
      if (std::abs(before.at(x, y)[0] - after.at(x, y)[0]) + std::abs(before.at(x, y)[1] - after.at(x, y)[1]) +
              std::abs(before.at(x, y)[2] - after.at(x, y)[2]) > 90)
        ++changed;
  EXPECT_GT(changed, 8) << costBefore << " -> " << cost->text;
}

TEST_F(ConsentFrontTest, TheOptOutPopupsRowSliderIsDraggedOff) {
  StartUntilPopup();
  Frames(2);  // the popup's start step wires its validate button
  ASSERT_EQ(headless_consent::AnswerConsentPopup(world()), headless_consent::PopupAnswer::Answered);
  ASSERT_TRUE(RunUntil([&] { return world().activeSceneIndex() == borer::kGameScene; }, 30));
  Frames(5);
  ASSERT_NE(TamsaSDK::TamsaSDKCore::Instance(), nullptr);
  TamsaSDK::TamsaSDKCore::Instance()->TriggerOptOut();
  ASSERT_TRUE(RunUntil([&] { return front->ui().Find("ModuleConsentSlider") != nullptr; }, 30));

  // The row of "Acquisition": its slider, drawn on (granted), dragged to its off end.
  const UiElement* slider = nullptr;
  for (const UiElement& e : front->ui().elements()) {
    GameObject* g = e.object.get();
    if (!g || g->name != "ModuleConsentSlider") continue;
    auto* name = g->transform().Find("ModuleName")->gameObject()->GetComponent<Text>();
    if (name->text == "Acquisition") slider = front->ui().Find(g->transform().Find("Slider")->gameObject());
  }
  ASSERT_NE(slider, nullptr);
  EXPECT_GT(Greenish(slider->rect), 50) << "a granted module's switch is on";
  WindowEvent e;
  e.kind = WindowEvent::Kind::MouseDown;
  e.button = 1;
  e.position = {slider->rect.x1 - 3, slider->rect.centre().y};
  front->window().PushEvent(e);
  e.kind = WindowEvent::Kind::MouseMove;
  e.position = {slider->rect.x0 - 20, slider->rect.centre().y};
  front->window().PushEvent(e);
  e.kind = WindowEvent::Kind::MouseUp;
  front->window().PushEvent(e);
  Frames(2);
  ASSERT_TRUE(ClickNamed(*front, "ValidateButton"));
  Frames(3);
  EXPECT_FALSE(headless_consent::IsOptOutPopupOpen(world()));

  auto file = headless_consent::ReadConsentFileSummary(folder.path() + "/data");
  ASSERT_TRUE(file.has_value());
  EXPECT_EQ((*file)["status"], "OPTOUT");
  EXPECT_EQ((*file)["modules"]["Acquisition"], false);
  EXPECT_EQ((*file)["modules"]["Analytics"], true);
}

}  // namespace
