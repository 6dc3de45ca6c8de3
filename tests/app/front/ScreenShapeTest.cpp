// The HUD, the developer console and the consent popup on every screen shape, from a tablet's 3:4
// to a tall phone's 9:21 and landscape windows, with and without the insets
// of a notch and a home indicator: everything the player sees or taps lies
// inside the screen's safe area.
#include <string>
#include <vector>

#include "sdk/consent/ConsentPopups.h"
#include "tests/app/front/ProgramFrontTest.h"
#include "tests/support/GeoServer.h"

using namespace platform;
using namespace front_test;
using borer::front::CanvasScale;
using borer::front::UiInsets;

namespace {

struct Shape {
  const char* name;
  int width, height;
  UiInsets insets;
};

// Window pixels; the insets are a phone's in CSS pixels at those sizes.
const std::vector<Shape> kShapes = {
    {"phone 390 x 844 with a notch", 390, 844, {0, 47, 0, 34}},
    {"phone 412 x 915", 412, 915, {}},
    {"phone 360 x 780 with a notch", 360, 780, {0, 30, 0, 20}},
    {"tall phone 9:21", 360, 840, {}},
    {"tablet 820 x 1180", 820, 1180, {0, 24, 0, 20}},
    {"tablet 3:4", 600, 800, {}},
    {"window 720 x 1280", 720, 1280, {}},
    {"window 1170 x 2532", 1170, 2532, {}},
    {"landscape window 1920 x 1080", 1920, 1080, {}},
    {"landscape phone with side insets", 844, 390, {47, 0, 47, 21}},
};

class ScreenShapeTest : public ProgramFront {
 protected:
  /// Every element the last frame drew with a graphic or a control, inside
  /// the window less `insets` (half a pixel's rounding allowed).
  void ExpectAllInside(const Shape& shape) {
    const UiRect safe{shape.insets.left, shape.insets.top, static_cast<float>(shape.width) - shape.insets.right,
                      static_cast<float>(shape.height) - shape.insets.bottom};
    int checked = 0;
    for (const UiElement& e : front->ui().elements()) {
      if (!e.target || !e.object) continue;
      ++checked;
      const UiRect& r = e.rect;
      EXPECT_TRUE(r.x0 >= safe.x0 - 0.5f && r.y0 >= safe.y0 - 0.5f && r.x1 <= safe.x1 + 0.5f && r.y1 <= safe.y1 + 0.5f)
          << e.object->name << " at (" << r.x0 << ", " << r.y0 << ")-(" << r.x1 << ", " << r.y1 << ") leaves ("
          << safe.x0 << ", " << safe.y0 << ")-(" << safe.x1 << ", " << safe.y1 << ")";
    }
    EXPECT_GT(checked, 10) << "the HUD was not drawn";
  }
};

TEST_F(ScreenShapeTest, TheHudFitsEveryScreen) {
  for (const Shape& shape : kShapes) {
    SCOPED_TRACE(shape.name);
    TearDown();
    Start("", shape.width, shape.height);
    front->SetSafeArea(shape.insets);
    ASSERT_TRUE(RunUntil([&] { return front->ui().Find("SpeedButton") && front->ui().Find("CameraCloserButton"); },
                         600));
    Frames(2);
    for (const char* name : {"CoinIcon", "MoneyPanel", "LevelBar", "XPBar", "SpeedButton", "RefineButton",
                             "ExtractionButton", "DevButton", "CameraFartherButton", "CameraCloserButton"})
      EXPECT_NE(front->ui().Find(name), nullptr) << name;
    ExpectAllInside(shape);
    // The developer console's panel, over the HUD.
    front->ToggleConsole();
    Frames(2);
    ASSERT_NE(front->ui().Find("PriceInput"), nullptr);
    ExpectAllInside(shape);
  }
}

TEST_F(ScreenShapeTest, TheConsentPopupFitsEveryScreen) {
  test_support::GeoServer geo{R"({"law":"GDPR"})"};
  for (const Shape& shape : kShapes) {
    SCOPED_TRACE(shape.name);
    TearDown();
    Start(R"({"TamsaSDKCore": {"forceGrantConsent": false},
              "Consent": {"geolocationEndpoint": ")" + geo.url() + R"("}})",
          shape.width, shape.height);
    front->SetSafeArea(shape.insets);
    ASSERT_TRUE(RunUntilAnswered([&] { return front->ui().Find("ValidateButton") != nullptr; }));
    Frames(2);
    ExpectAllInside(shape);
  }
}

TEST(CanvasScaleTest, NeverLaysTheReferenceOutLargerThanTheScreen) {
  struct Case {
    const char* name;
    float width, height, match, expected;
  };
  const Vector2 ref{1080, 1920};
  const std::vector<Case> cases = {
      {"the reference itself", 1080, 1920, 0.5f, 1.0f},
      {"the reference's shape, smaller", 540, 960, 0.5f, 0.5f},
      {"narrower than the shape: the width decides", 390, 844, 0.5f, 390.0f / 1080},
      {"wider than the shape: the height decides", 820, 1180, 0.5f, 1180.0f / 1920},
      {"landscape: the height decides", 1920, 1080, 0.5f, 1080.0f / 1920},
      {"matching the width, on a wide screen: the height still bounds it", 1080, 1080, 0.0f, 1080.0f / 1920},
      {"matching the height, on a narrow screen: the width still bounds it", 540, 1920, 1.0f, 0.5f},
      {"a slightly wide screen keeps the blend", 1080, 1800, 1.0f, 1800.0f / 1920},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const float scale = CanvasScale(ref, c.match, c.width, c.height);
    EXPECT_NEAR(scale, c.expected, 1e-5f);
    EXPECT_LE(ref.x * scale, c.width + 1e-3f);
    EXPECT_LE(ref.y * scale, c.height + 1e-3f);
  }
  EXPECT_EQ(CanvasScale({0, 0}, 0.5f, 100, 100), 1.0f) << "no reference: canvas units are pixels";
  EXPECT_EQ(CanvasScale(ref, 0.5f, 0, 100), 1.0f) << "an empty window";
}

}  // namespace
