// The UI overlay on a demo canvas: layout from rect transforms and the canvas
// scaler, drawing, and synthetic clicks, drags and typing reaching the
// widgets' own listeners.
#include <memory>

#include "platform/Scene.h"
#include "platform/Ui.h"
#include "tests/app/front/FrontTestSupport.h"

using namespace platform;
using namespace front_test;

namespace {

constexpr Color kGreen{0.2f, 0.75f, 0.3f};

GameObject* Node(World& w, const char* name, GameObject* parent, Vector2 size, Vector2 at,
                 Vector2 anchor = {0.5f, 0.5f}) {
  GameObject* g = w.CreateObject(name, parent ? &parent->transform() : nullptr);
  auto* rect = g->AddComponent<RectTransform>();
  rect->sizeDelta = size;
  rect->anchoredPosition = at;
  rect->anchor = anchor;
  return g;
}

GameObject* CanvasRoot(World& w, const char* name, int order) {
  GameObject* root = w.CreateObject(name);
  root->AddComponent<Canvas>()->sortingOrder = order;
  // Twice the window's size: every canvas unit is half a pixel.
  root->AddComponent<CanvasScaler>()->referenceResolution = {720, 1280};
  return root;
}

class UiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    front = OpenOffscreen(360, 640);
    ASSERT_NE(front, nullptr);
    front->Attach(world);
    GameObject* root = CanvasRoot(world, "HUD", 0);
    panel = Node(world, "Panel", root, {600, 400}, {});
    panel->AddComponent<Image>()->color = Color{0.95f, 0.95f, 0.97f};

    GameObject* ok = Node(world, "Ok", panel, {200, 80}, {0, -100});
    ok->AddComponent<Image>()->color = kGreen;
    okButton = ok->AddComponent<Button>();
    okButton->onClick.AddListener([this] { ++okClicks; });
    Node(world, "OkLabel", ok, {200, 80}, {})->AddComponent<Text>()->text = "OK";

    GameObject* off = Node(world, "Off", panel, {200, 80}, {0, 100});
    off->AddComponent<Image>()->color = kGreen;
    offButton = off->AddComponent<Button>();
    offButton->interactable = false;
    offButton->onClick.AddListener([this] { ++offClicks; });

    GameObject* s = Node(world, "Switch", panel, {240, 60}, {0, 0});
    slider = s->AddComponent<Slider>();
    slider->onValueChanged.AddListener([this](float v) { values.push_back(v); });

    corner = Node(world, "Corner", root, {100, 100}, {-50, -50}, {1, 1});
    corner->AddComponent<Image>();
    Frame();
  }
  void TearDown() override { front.reset(); }
  void Frame(int n = 1) { RunFrames(*front, n); }

  World world;  // outlives the front end
  std::unique_ptr<FrontEnd> front;
  GameObject* panel = nullptr;
  GameObject* corner = nullptr;
  Button* okButton = nullptr;
  Button* offButton = nullptr;
  Slider* slider = nullptr;
  int okClicks = 0, offClicks = 0;
  std::vector<float> values;
};

void ExpectRect(const UiRect& r, float x0, float y0, float x1, float y1) {
  EXPECT_NEAR(r.x0, x0, 0.5f);
  EXPECT_NEAR(r.y0, y0, 0.5f);
  EXPECT_NEAR(r.x1, x1, 0.5f);
  EXPECT_NEAR(r.y1, y1, 0.5f);
}

TEST_F(UiTest, LaysOutRectsFromAnchorsPositionsAndTheScaler) {
  const UiElement* p = front->ui().Find("Panel");
  ASSERT_NE(p, nullptr);
  EXPECT_FLOAT_EQ(p->scale, 0.5f);
  ExpectRect(p->rect, 30, 220, 330, 420);  // 300 × 200 pixels, centred
  // y up in the canvas: −100 is below the panel's centre, so further down the window.
  ExpectRect(front->ui().Find("Ok")->rect, 130, 350, 230, 390);
  ExpectRect(front->ui().Find("Off")->rect, 130, 250, 230, 290);
  // Centred 50 units in from the top right corner: it touches both edges.
  ExpectRect(front->ui().Find("Corner")->rect, 310, 0, 360, 50);
  EXPECT_EQ(front->ui().Find("NoSuchThing"), nullptr);
}

TEST_F(UiTest, ClickReachesTheButtonThroughItsLabel) {
  ASSERT_TRUE(ClickNamed(*front, "OkLabel"));
  Frame();
  EXPECT_EQ(okClicks, 1);
  EXPECT_EQ(front->ui().ControlAt(front->ui().Find("OkLabel")->rect.centre()), okButton->gameObject());
}

TEST_F(UiTest, PressesThatDoNotEndOnTheButtonOrHitADisabledOneDoNothing) {
  ASSERT_TRUE(ClickNamed(*front, "Off"));
  Frame();
  EXPECT_EQ(offClicks, 0) << "not interactable";

  // Pressed on Ok, released on the panel: no click.
  WindowEvent down;
  down.kind = WindowEvent::Kind::MouseDown;
  down.button = 1;
  down.position = front->ui().Find("Ok")->rect.centre();
  front->window().PushEvent(down);
  WindowEvent up = down;
  up.kind = WindowEvent::Kind::MouseUp;
  up.position = {40, 230};
  front->window().PushEvent(up);
  Frame();
  EXPECT_EQ(okClicks, 0);

  // The right button is no click either.
  WindowEvent right = down;
  right.button = 3;
  front->window().PushEvent(right);
  right.kind = WindowEvent::Kind::MouseUp;
  front->window().PushEvent(right);
  Frame();
  EXPECT_EQ(okClicks, 0);

  offButton->interactable = true;
  Frame();
  ASSERT_TRUE(ClickNamed(*front, "Off"));
  Frame();
  EXPECT_EQ(offClicks, 1);
}

TEST_F(UiTest, AHigherCanvasTakesThePressesOverIt) {
  GameObject* popup = CanvasRoot(world, "Popup", 10);
  GameObject* cover = Node(world, "Cover", popup, {400, 200}, {0, -100});
  cover->AddComponent<Image>();
  int coverClicks = 0;
  cover->AddComponent<Button>()->onClick.AddListener([&] { ++coverClicks; });
  Frame();
  PushClick(*front, {180, 370});  // where Ok is, under the cover
  Frame();
  EXPECT_EQ(okClicks, 0);
  EXPECT_EQ(coverClicks, 1);

  popup->SetActive(false);
  Frame();
  PushClick(*front, {180, 370});
  Frame();
  EXPECT_EQ(okClicks, 1);
}

TEST_F(UiTest, DraggingASliderSetsItsValueFromThePointer) {
  const UiRect r = front->ui().Find("Switch")->rect;
  WindowEvent e;
  e.kind = WindowEvent::Kind::MouseDown;
  e.button = 1;
  e.position = {r.x0 + 2, r.centre().y};
  front->window().PushEvent(e);
  e.kind = WindowEvent::Kind::MouseMove;
  e.position = {r.centre().x, r.centre().y};
  front->window().PushEvent(e);
  Frame();
  EXPECT_NEAR(slider->value(), 0.5f, 0.02f);
  // Dragged past the end and released there: all the way.
  e.position = {r.x1 + 40, r.centre().y + 30};
  front->window().PushEvent(e);
  e.kind = WindowEvent::Kind::MouseUp;
  front->window().PushEvent(e);
  Frame();
  EXPECT_FLOAT_EQ(slider->value(), 1.0f);
  ASSERT_FALSE(values.empty());
  EXPECT_FLOAT_EQ(values.back(), 1.0f);
  // Moving after the release changes nothing.
  e.kind = WindowEvent::Kind::MouseMove;
  e.position = {r.x0, r.centre().y};
  front->window().PushEvent(e);
  Frame();
  EXPECT_FLOAT_EQ(slider->value(), 1.0f);
}

TEST_F(UiTest, DrawsImagesTextsAndTheButtonsState) {
  const Picture& p = front->lastFrame();
  const UiRect ok = front->ui().Find("Ok")->rect;
  const UiRect off = front->ui().Find("Off")->rect;
  const uint8_t* okPixel = p.at(static_cast<int>(ok.x0) + 8, static_cast<int>(ok.y1) - 6);
  const uint8_t* offPixel = p.at(static_cast<int>(off.x0) + 8, static_cast<int>(off.y1) - 6);
  EXPECT_LT(Distance(okPixel, kGreen), 0.12f) << "an interactable button shows its colour";
  EXPECT_GT(Distance(offPixel, kGreen), 0.2f) << "a disabled one is greyed";
  // The label: more than the button's two shades.
  EXPECT_GT(DistinctColours(p, {ok.x0 + 30, ok.y0 + 5, ok.x1 - 30, ok.y1 - 5}), 4);
  // The panel itself, and nothing of the UI outside the canvas's pieces.
  EXPECT_LT(Distance(p.at(40, 300), Color{0.95f, 0.95f, 0.97f}), 0.05f);
  EXPECT_EQ(DistinctColours(p, {0, 500, 360, 640}), 1);

  panel->SetActive(false);
  Frame();
  EXPECT_EQ(DistinctColours(front->lastFrame(), {0, 200, 360, 640}), 1) << "an inactive panel hides its widgets";
}

TEST_F(UiTest, TypingIntoAnInputFieldEditsItsText) {
  GameObject* g = Node(world, "Field", panel, {400, 70}, {0, 170});
  auto* field = g->AddComponent<InputField>();
  Frame();
  ASSERT_TRUE(ClickNamed(*front, "Field"));
  Frame(2);
  WindowEvent typed;
  typed.kind = WindowEvent::Kind::Text;
  typed.text = "1.5";
  front->window().PushEvent(typed);
  Frame(2);
  EXPECT_EQ(field->text, "1.5");
}

TEST_F(UiTest, TextTypedFromElsewhereReachesTheFocusedFieldCharacterByCharacter) {
  // The page's on-screen keyboard hands over whole strings, longer than one
  // of SDL's text events holds, and not only ASCII.
  GameObject* g = Node(world, "Field", panel, {400, 70}, {0, 170});
  auto* field = g->AddComponent<InputField>();
  Frame();
  ASSERT_TRUE(ClickNamed(*front, "Field"));
  Frame(2);
  const std::string digits = "1234567890123456789012345678901234567890";
  front->TypeText(digits);
  Frame(2);
  EXPECT_EQ(field->text, digits);
  front->TypeText("\xc3\xa9\xe2\x82\xac");  // é and €, two and three bytes
  Frame(2);
  EXPECT_EQ(field->text, digits + "\xc3\xa9\xe2\x82\xac");
}

}  // namespace
