// The game scene as the window shows it: the tunnel with its alternating
// skins, the HUD over it, the developer console's key.
#include <map>

#include "game/economy/CanvasManager.h"
#include "game/economy/GameManager.h"
#include "game/economy/Level.h"
#include "platform/preferences.h"
#include "game/machine/TunnelLayer.h"
#include "platform/rendering.h"
#include "tests/front/ProgramFrontTest.h"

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
