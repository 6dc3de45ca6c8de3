// The game scene as the window shows it: the tunnel with its alternating
// skins, the HUD over it, the developer console's key.
#include <algorithm>
#include <map>
#include <set>
#include <vector>

#include "game/economy/CanvasManager.h"
#include "game/economy/GameManager.h"
#include "game/economy/Level.h"
#include "platform/Preferences.h"
#include "game/machine/TunnelLayer.h"
#include "platform/Rendering.h"
#include "tests/app/front/ProgramFrontTest.h"

using namespace platform;
using namespace front_test;

namespace {

// Saturation, (max − min) / max: what the renderer's colourless light keeps
// of a material's colour however bright or dark it shades it.
float Saturation(float r, float g, float b) {
  float hi = std::max({r, g, b}), lo = std::min({r, g, b});
  return hi > 0 ? (hi - lo) / hi : 0;
}

// Which of two colours a pixel is, by saturation, or −1 when it is neither
// (too dark to tell, or far from both).
int NearerSkin(const uint8_t* px, Color a, Color b) {
  if (std::max({px[0], px[1], px[2]}) < 30) return -1;
  const float s = Saturation(px[0], px[1], px[2]);
  const float da = std::fabs(s - Saturation(a.r, a.g, a.b)), db = std::fabs(s - Saturation(b.r, b.g, b.b));
  if (std::min(da, db) > 0.06f) return -1;
  return da <= db ? 0 : 1;
}

// Points on the outside of a box's faces, or on the inner wall of a
// cylinder's bore (a tunnel's arch is seen from inside), in world space.
std::vector<Vector3> SurfacePoints(const MeshRenderer& r) {
  std::vector<Vector3> out;
  const Transform& t = r.transform();
  auto world = [&](Vector3 unit) { return t.TransformPoint(Vector3::Scale(unit, r.size)); };
  if (r.shape == MeshShape::Box) {
    for (int axis = 0; axis < 3; ++axis)
      for (float side : {-1.0f, 1.0f})
        for (float u : {-0.35f, 0.0f, 0.35f})
          for (float v : {-0.35f, 0.0f, 0.35f}) {
            float c[3];
            c[axis] = 0.5f * side;
            c[(axis + 1) % 3] = u;
            c[(axis + 2) % 3] = v;
            out.push_back(world({c[0], c[1], c[2]}));
          }
  } else if (r.shape == MeshShape::Cylinder) {
    // The unit cylinder runs along the size's odd axis; y for an arch.
    for (int degrees = 0; degrees < 360; degrees += 15)
      for (float along : {-0.4f, -0.2f, 0.0f, 0.2f, 0.4f}) {
        const float a = static_cast<float>(degrees) * kDeg2Rad;
        out.push_back(world({std::sin(a) * 0.485f, along, std::cos(a) * 0.485f}));
      }
  }
  return out;
}

class GameFrontTest : public ProgramFront {
 protected:
  /// Starts the program and runs until the game scene has been shown for `seconds`.
  void StartGame(double seconds) {
    Start();
    ASSERT_TRUE(RunUntil([&] { return world().activeSceneIndex() == borer::kGameScene; }, 120))
        << "the default configuration grants consent and moves on to the game";
    Frames(static_cast<int>(seconds * 60));
  }

  /// Where a layer's shell shows (its arch and the panels inside it, which
  /// SetMaterial gives the same skin), the picture should have that layer's
  /// own skin. Points over each piece's surface that the depth buffer says
  /// are in view vote for the skin their pixel is nearer; `seen` counts the
  /// layers in view whose votes go to their own skin, `wrong` the others.
  void CountSkins(const std::vector<TunnelLayer*>& layers, const Color skins[2], int seen[2], int* wrong) {
    const Picture& p = front->lastFrame();
    for (TunnelLayer* layer : layers) {
      const int skin = layer->arc->GetComponent<MeshRenderer>()->material == layer->materials[0] ? 0 : 1;
      Transform* shell = layer->transform().GetChild(0);
      int votes[2] = {0, 0};
      for (MeshRenderer* piece : shell->gameObject()->GetComponentsInChildren<MeshRenderer>()) {
        if (piece->material != layer->materials[static_cast<size_t>(skin)]) continue;
        for (const Vector3& point : SurfacePoints(*piece)) {
          Vector2 at;
          if (!Visible(point, &at) || UnderUi(at)) continue;
          const int hue = NearerSkin(p.at(static_cast<int>(at.x), static_cast<int>(at.y)), skins[0], skins[1]);
          if (hue >= 0) ++votes[hue];
        }
      }
      if (votes[skin] + votes[1 - skin] < 5) continue;  // out of sight
      if (votes[skin] > 2 * votes[1 - skin]) ++seen[skin];
      else ++*wrong;
    }
  }

  /// True when a UI graphic covers window point `p` in the last frame.
  bool UnderUi(Vector2 p) const {
    for (const UiElement& e : front->ui().elements())
      if (e.target && e.rect.Contains(p)) return true;
    return false;
  }
};

TEST_F(GameFrontTest, ShowsTheTunnelWithBothSkinsAndTheHud) {
  // Six seconds in, the first layer is being drilled with the second in view.
  StartGame(6);
  const Picture& p = front->lastFrame();
  ASSERT_FALSE(p.empty());
  EXPECT_GT(DistinctColours(p, Whole(p)), 60) << "not a blank or flat picture";
  EXPECT_GT(front->renderer().stats().meshes, 100);
  EXPECT_GT(front->renderer().stats().bores, 0) << "the tunnel's arches are seen from inside";

  // The two skins, as the layers hold them.
  std::vector<TunnelLayer*> layers;
  for (GameObject* g : world().Objects())
    if (auto* t = g->GetComponent<TunnelLayer>(); t && g->activeInHierarchy() && t->arc) layers.push_back(t);
  ASSERT_GE(layers.size(), 4u);
  ASSERT_EQ(layers.front()->materials.size(), 2u);
  const Color skins[2] = {layers.front()->materials[0]->color, layers.front()->materials[1]->color};
  ASSERT_NE(skins[0], skins[1]);

  int seen[2] = {0, 0}, wrong = 0;
  CountSkins(layers, skins, seen, &wrong);
  EXPECT_GE(seen[0], 1) << "a layer with the first skin shows it";
  EXPECT_GE(seen[1], 1) << "a layer with the second skin shows it";
  EXPECT_EQ(wrong, 0) << "layers show their own skin, not the other";

  // The money label: drawn text (light glyphs on the dark bar), not an empty box.
  auto* hud = world().FindObjectOfType<CanvasManager>();
  ASSERT_NE(hud, nullptr);
  ASSERT_TRUE(hud->money);
  const UiElement* money = front->ui().Find(hud->money->gameObject());
  ASSERT_NE(money, nullptr);
  EXPECT_FALSE(hud->money->text.empty());
  const int light = CountPixels(p, money->rect, [](const uint8_t* px) { return px[0] > 200 && px[1] > 200 && px[2] > 200; });
  EXPECT_GT(light, 40) << "the money text's glyphs";
  EXPECT_GT(DistinctColours(p, money->rect), 5);
}

TEST_F(GameFrontTest, TheConsoleKeyShowsAndHidesTheDeveloperPanel) {
  StartGame(0.2);
  GameObject* console = nullptr;
  for (GameObject* g : world().Objects())
    if (g->name == "ConsolePanel") console = g;
  ASSERT_NE(console, nullptr);
  EXPECT_FALSE(console->activeSelf());
  WindowEvent key;
  key.kind = WindowEvent::Kind::KeyDown;
  key.key = platform::Key::Console;
  front->window().PushEvent(key);
  Frames(2);
  EXPECT_TRUE(console->activeInHierarchy());
  ASSERT_NE(front->ui().Find("CoinsButton"), nullptr) << "the panel's controls are drawn";

  // Its controls work by click: +100000 goes through the normal payment.
  auto* gm = world().FindObjectOfType<GameManager>();
  ASSERT_NE(gm, nullptr);
  const int before = gm->money;
  ASSERT_TRUE(ClickNamed(*front, "CoinsButton"));
  Frames(2);
  EXPECT_EQ(gm->money, before + 100000);

  // The price field: a press on its caption puts the keyboard in it; typed
  // text is stored by SET PRICE.
  const UiElement* row = front->ui().Find("PriceInput");
  ASSERT_NE(row, nullptr);
  PushClick(*front, {row->rect.x0 + row->rect.width() * 0.2f, row->rect.centre().y});
  Frames(4);
  WindowEvent typed;
  typed.kind = WindowEvent::Kind::Text;
  typed.text = "1.5";
  front->window().PushEvent(typed);
  Frames(2);
  ASSERT_TRUE(ClickNamed(*front, "PriceButton"));
  Frames(2);
  EXPECT_FLOAT_EQ(world().preferences().GetFloat("multiplierPrice", 0), 1.5f);

  Level* level = Level::Instance();
  ASSERT_NE(level, nullptr);
  const int levelBefore = level->level;
  ASSERT_TRUE(ClickNamed(*front, "ConsoleLevelUpButton"));
  Frames(2);
  EXPECT_EQ(level->level, levelBefore + 1);

  ASSERT_TRUE(ClickNamed(*front, "ResetButton"));
  Frames(1);
  EXPECT_FALSE(world().preferences().HasKey("multiplierPrice")) << "every entry wiped";

  front->window().PushEvent(key);
  Frames(2);
  EXPECT_FALSE(console->activeSelf());
  EXPECT_EQ(front->ui().Find("CoinsButton"), nullptr);
}

}  // namespace

// ---- the HUD's pictures, the top bar, the train in view ----------------------------

namespace {

/// The pixels of `r` where two pictures of the same size differ (more than
/// a rounding), row by row.
struct Mask {
  UiRect rect;
  int width = 0, height = 0;
  std::vector<bool> set;
  int count() const { return static_cast<int>(std::count(set.begin(), set.end(), true)); }
  float coverage() const { return set.empty() ? 0 : static_cast<float>(count()) / static_cast<float>(set.size()); }
};

Mask Changed(const Picture& a, const Picture& b, const UiRect& r) {
  Mask m;
  m.rect = r;
  m.width = static_cast<int>(r.width());
  m.height = static_cast<int>(r.height());
  for (int y = 0; y < m.height; ++y)
    for (int x = 0; x < m.width; ++x) {
      const int px = static_cast<int>(r.x0) + x, py = static_cast<int>(r.y0) + y;
      const uint8_t* q = b.at(px, py);
      m.set.push_back(Distance(a.at(px, py), Color{q[0] / 255.0f, q[1] / 255.0f, q[2] / 255.0f}) > 0.06f);
    }
  return m;
}

/// Intersection over union of two masks of the same size.
float Overlap(const Mask& a, const Mask& b) {
  int both = 0, either = 0;
  for (size_t i = 0; i < a.set.size() && i < b.set.size(); ++i) {
    both += a.set[i] && b.set[i];
    either += a.set[i] || b.set[i];
  }
  return either ? static_cast<float>(both) / static_cast<float>(either) : 0;
}

UiRect Grown(const UiRect& r, float by) { return {r.x0 - by, r.y0 - by, r.x1 + by, r.y1 + by}; }

}  // namespace

TEST_F(GameFrontTest, HudIconsArePicturesDrawnInTheirSlots) {
  StartGame(0.2);
  struct Slot {
    const char* path;
    GameObject* icon = nullptr;
    UiRect rect{}, card{};
  };
  Slot slots[] = {{"TopBar/MoneyPanel/CoinIcon"},           {"UpgradePanel/SpeedButton/Icon"},
                  {"UpgradePanel/RefineButton/Icon"},       {"UpgradePanel/ExtractionButton/Icon"},
                  {"UpgradePanel/SpeedButton/CostIcon"},    {"UpgradePanel/RefineButton/CostIcon"},
                  {"UpgradePanel/ExtractionButton/CostIcon"}};
  auto* hud = world().FindObjectOfType<CanvasManager>();
  ASSERT_NE(hud, nullptr);
  for (Slot& s : slots) {
    Transform* t = hud->transform().Find(s.path);
    ASSERT_NE(t, nullptr) << s.path;
    s.icon = t->gameObject();
    const UiElement* e = front->ui().Find(s.icon);
    const UiElement* parent = front->ui().Find(t->parent()->gameObject());
    ASSERT_NE(e, nullptr) << s.path;
    ASSERT_NE(parent, nullptr) << s.path;
    s.rect = e->rect;
    s.card = parent->rect;
  }
  // Each icon is what hiding it takes away: the cards and the bar behind
  // them are opaque, so nothing else changes in one frame.
  Frames(1);
  const Picture shown = front->lastFrame();
  for (Slot& s : slots) s.icon->SetActive(false);
  Frames(1);
  const Picture hidden = front->lastFrame();
  for (Slot& s : slots) s.icon->SetActive(true);

  // The slots, and a margin for each icon's shadow below it.
  std::vector<UiRect> grown;
  for (const Slot& s : slots) grown.push_back(Grown(s.rect, s.rect.height() * 0.1f));
  auto inASlot = [&](Vector2 p) {
    return std::any_of(grown.begin(), grown.end(), [&](const UiRect& r) { return r.Contains(p); });
  };
  std::vector<Mask> pictures;
  for (const Slot& s : slots) {
    SCOPED_TRACE(s.path);
    const Mask icon = Changed(shown, hidden, s.rect);
    EXPECT_GT(icon.coverage(), 0.2f) << "something is drawn in the slot";
    EXPECT_LT(icon.coverage(), 0.8f) << "a picture with its own outline, not a filled square";
    const Mask around = Changed(shown, hidden, s.card);
    int outside = 0;
    for (int y = 0; y < around.height; ++y)
      for (int x = 0; x < around.width; ++x)
        if (around.set[static_cast<size_t>(y * around.width + x)] &&
            !inASlot({s.card.x0 + static_cast<float>(x) + 0.5f, s.card.y0 + static_cast<float>(y) + 0.5f}))
          ++outside;
    EXPECT_LE(outside, icon.count() / 50) << "drawn inside the slots, nowhere else on the card or bar";
    pictures.push_back(icon);
  }
  // The cards' three pictures (slots of one size) are three different shapes.
  for (int a = 1; a <= 3; ++a)
    for (int b = a + 1; b <= 3; ++b)
      EXPECT_LT(Overlap(pictures[static_cast<size_t>(a)], pictures[static_cast<size_t>(b)]), 0.7f)
          << slots[a].path << " and " << slots[b].path;
}

TEST_F(GameFrontTest, NothingInTheTunnelShowsThroughTheTopBar) {
  // A wide window: the bar spans the middle of the top, over the tunnel's
  // ceiling and its lamps.
  Start("", 960, 540);
  ASSERT_TRUE(RunUntil([&] { return world().activeSceneIndex() == borer::kGameScene; }, 120));
  Frames(60);
  const UiElement* bar = front->ui().Find("TopBar");
  ASSERT_NE(bar, nullptr);
  const Picture& p = front->lastFrame();
  // The bar's own face: inside its rounded ends, clear of what is drawn on it.
  const UiRect face{bar->rect.x0 + bar->rect.height() * 0.3f, bar->rect.y0 + 2,
                    bar->rect.x1 - bar->rect.height() * 0.3f, bar->rect.y1 - 2};
  std::vector<UiRect> onIt;
  for (const UiElement& e : front->ui().elements())
    if (e.target && e.object.get() != bar->object.get()) onIt.push_back(Grown(e.rect, 6));
  std::set<int> colours;
  int seen = 0;
  for (int y = static_cast<int>(face.y0); y < static_cast<int>(face.y1); ++y)
    for (int x = static_cast<int>(face.x0); x < static_cast<int>(face.x1); ++x) {
      const Vector2 at{static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f};
      if (std::any_of(onIt.begin(), onIt.end(), [&](const UiRect& r) { return r.Contains(at); })) continue;
      const uint8_t* px = p.at(x, y);
      colours.insert(px[0] << 16 | px[1] << 8 | px[2]);
      ++seen;
    }
  ASSERT_GT(seen, 1000) << "enough of the bar is free to look at";
  EXPECT_EQ(colours.size(), 1u) << "one flat colour, whatever is behind it";
}

TEST_F(GameFrontTest, TheTrainRunsInViewAboveTheUpgradeCards) {
  // Refine level 7 from the start: the train runs once three layers are
  // dug. The tunnel is first extended after one layer, so by then the view
  // has been pulled back to where it stays.
  Start(R"({"GameManager": {"layersToDug": 6}})", 360, 640, [&] {
    world().preferences().SetInt("MachineRefineLevel", 7);
    world().preferences().SetInt("MachineSpeedLevel", 15);
  });
  ASSERT_TRUE(RunUntil([&] { return world().activeSceneIndex() == borer::kGameScene; }, 120));
  auto* gm = world().FindObjectOfType<GameManager>();
  ASSERT_NE(gm, nullptr);
  ASSERT_EQ(gm->refineLevel, 7);
  Transform* train = gm->train.get();
  ASSERT_NE(train, nullptr);

  // Only the frames looked at are drawn; the world steps on its own between.
  auto unseen = [&](const std::function<bool()>& done, int frames) {
    front->Detach();
    for (int i = 0; i < frames && !done(); ++i) world().Step(kFrame);
    front->Attach(world());
  };
  unseen([&] { return train->gameObject()->activeInHierarchy(); }, 60 * 120);
  ASSERT_TRUE(train->gameObject()->activeInHierarchy()) << "the train started";
  ASSERT_FALSE(gm->constructionLayer->activeSelf()) << "the tunnel was extended, the view pulled back";

  std::vector<MeshRenderer*> wagons = train->gameObject()->GetComponentsInChildren<MeshRenderer>();
  ASSERT_EQ(wagons.size(), 3u);
  // Two runs there and back (4 s each way), a picture every fifth of a second.
  int samples = 0, whole = 0;
  for (int i = 0; i < 80; ++i) {
    unseen([] { return false; }, 11);
    Frames(1);
    const UiElement* cards = front->ui().Find("SpeedButton");
    const UiElement* bar = front->ui().Find("TopBar");
    ASSERT_NE(cards, nullptr);
    ASSERT_NE(bar, nullptr);
    bool inView = true;
    for (MeshRenderer* wagon : wagons)
      for (int corner = 0; corner < 8; ++corner) {
        const Vector3 local{(corner & 1 ? 0.5f : -0.5f) * wagon->size.x, (corner & 2 ? 0.5f : -0.5f) * wagon->size.y,
                            (corner & 4 ? 0.5f : -0.5f) * wagon->size.z};
        Vector2 at;
        inView = inView && Project(wagon->transform().TransformPoint(local), &at) && at.y > bar->rect.y1 &&
                 at.y < cards->rect.y0;
      }
    ++samples;
    if (inView) ++whole;
  }
  EXPECT_GE(whole, samples * 9 / 10) << "the whole train between the top bar and the cards";
}
