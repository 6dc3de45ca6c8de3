/*
 * Watches the game's money, upgrade levels and player level, and turns each rise into a short HUD
 * effect: flying coins, a pressed button or a burst. Update drives it all: Observe compares the
 * current values with those of the last call and queues effects with a start time, finished ones
 * are dropped, and the rest are drawn. The drawing methods keep no state of their own; they work
 * out each frame from the time since the start. DrawScale lets the HUD's own elements swell and
 * shrink in step with the same queues.
 */
#include "app/front/Moments.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>

#include "app/front/Hash01.h"
#include "app/front/Icons.h"
#include "game/economy/GameManager.h"
#include "game/economy/Level.h"

namespace borer::front {

using platform::GameObject;
using platform::Vector2;
using platform::Vector3;

namespace {

// The order must match that of the levels filled in Observe, since one index serves both. The
// names also find the element to draw over and the object to scale.
constexpr const char* kButtons[3] = {"SpeedButton", "RefineButton", "ExtractionButton"};
constexpr double kPulse = 0.22;
const platform::Color kGold{1.0f, 0.84f, 0.0f, 1};

// Eases from 0 to 1 with no slope at either end; 0.25 gives 0.156. It does not clamp, so t must
// already lie in 0..1.
float Smooth(float t) { return t * t * (3 - 2 * t); }

// Clamping keeps a channel from spilling into its neighbours in the packed colour, and the added
// half rounds to nearest: 0.5 becomes 128.
ImU32 Rgba(float r, float g, float b, float a) {
  auto c = [](float v) { return static_cast<int>(std::clamp(v, 0.0f, 1.0f) * 255 + 0.5f); };
  return IM_COL32(c(r), c(g), c(b), c(a));
}


// Takes the first match in the world's order, or null. It may walk every object, so Observe keeps
// what it finds.
template <class T>
T* FindComponent(platform::World& world) {
  for (GameObject* g : world.Objects())
    if (auto* c = g->GetComponent<T>()) return c;
  return nullptr;
}

}  // namespace

void HudMoments::Update(platform::World& world, const UiOverlay& ui, const Mat4& viewProjection, float width,
                        float height, ImDrawList* list) {
  now_ = world.clock().time;
  Observe(world, ui, viewProjection, width, height);
  // Finished moments leave.
  std::erase_if(coins_, [&](const Coin& c) {
    // A coin whose start still lies ahead gives a negative age and stays.
    if (now_ - c.start < kCoinFlight) return false;
    // Uses the exact landing time rather than the time of this frame, so the counter's pulse does
    // not depend on the frame rate.
    lastLanding_ = c.start + kCoinFlight;
    return true;
  });
  // The extra 0.1 s lets the flash and ring of DrawPresses fade out after the button itself has
  // settled.
  std::erase_if(presses_, [&](const Press& p) { return now_ - p.start >= kPress + 0.1; });
  std::erase_if(bursts_, [&](double start) { return now_ - start >= kBurst; });
  counts_.coinsInFlight = static_cast<int>(coins_.size());
  // Without a draw list the moments are still observed, counted and expired; only the drawing is
  // skipped.
  if (!list) return;
  DrawPresses(list, ui);
  DrawBursts(list, ui);
  DrawCoins(list, ui);
}

void HudMoments::Observe(platform::World& world, const UiOverlay& ui, const Mat4& viewProjection, float width,
                         float height) {
  if (!game_) game_ = FindComponent<GameManager>(world);
  if (!level_) level_ = FindComponent<Level>(world);
  GameManager* gm = game_.get();
  // Leaves seen_ and last_ alone, so the baseline is taken once the manager is found.
  if (!gm) return;
  Watched now;
  now.money = gm->money;
  now.levels[0] = gm->speedLevel;
  now.levels[1] = gm->refineLevel;
  now.levels[2] = gm->extractionLevel;
  now.level = level_ ? level_->level : 0;
  if (!seen_) {
    // The state a game loads with is no moment.
    last_ = now;
    seen_ = true;
    return;
  }
  bool bought = false;
  for (int i = 0; i < 3; ++i)
    if (now.levels[i] > last_.levels[i]) {
      presses_.push_back({kButtons[i], now_});
      ++counts_.presses;
      bought = true;
    }
  // A rise in money seen together with an upgrade sends no coins; the button press is the only
  // effect then.
  if (now.money > last_.money && !bought) {
    // From the pop-up over the layer that paid, else from the middle of the view.
    Vector2 from{width * 0.5f, height * 0.45f};
    if (GameObject* popup = gm->showCoins.get(); popup && popup->activeInHierarchy()) {
      const Vector3 p = popup->transform().position();
      const float* m = viewProjection.m;
      const float x = m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12];
      const float y = m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13];
      const float w = m[3] * p.x + m[7] * p.y + m[11] * p.z + m[15];
      // Dividing by w gives -1..1 across the view; points behind the camera or outside it keep the
      // default start. At 1000 x 800, x/w = 0.5 and y/w = 0.5 give (750, 200), as screen y runs
      // downwards.
      if (w > 0.01f && std::fabs(x / w) < 1 && std::fabs(y / w) < 1)
        from = {(x / w * 0.5f + 0.5f) * width, (0.5f - y / w * 0.5f) * height};
    }
    // Full detail sends 6 coins, half sends 3, and very low detail still sends 2.
    const int count = std::max(2, static_cast<int>(std::lround(6 * detail_)));
    const float spread = 40 * ui.topScale();
    // The pay counter varies the scatter between payouts. Each coin takes three consecutive seeds,
    // and the step of 31 keeps neighbouring coins' seeds apart.
    const uint32_t seed = static_cast<uint32_t>(counts_.pays) * 977u;
    for (int i = 0; i < count; ++i) {
      const uint32_t k = seed + static_cast<uint32_t>(i) * 31u;
      coins_.push_back({now_ + 0.07 * i,
                        {from.x + (Hash01(k) - 0.5f) * spread, from.y + (Hash01(k + 1) - 0.5f) * spread},
                        (Hash01(k + 2) - 0.5f) * 2});
    }
    ++counts_.pays;
  }
  if (now.level > last_.level) {
    bursts_.push_back(now_);
    ++counts_.levelUps;
  }
  // Must come after all the comparisons, or a rise would be compared with itself and missed.
  last_ = now;
}

float HudMoments::DrawScale(const GameObject* object) const {
  if (!object) return 1;
  // When one button has several presses running, the earliest queued one decides.
  for (const Press& p : presses_) {
    if (object->name != p.button) continue;
    const float t = static_cast<float>((now_ - p.start) / kPress);
    if (t < 0 || t >= 1) continue;
    // Down quickly, back up past its size, settle.
    if (t < 0.35f) return 1 - 0.1f * Smooth(t / 0.35f);
    // The three pieces meet at 0.9 and 1.04 and end at 1, so the size never jumps.
    if (t < 0.75f) return 0.9f + 0.14f * Smooth((t - 0.35f) / 0.4f);
    return 1.04f - 0.04f * Smooth((t - 0.75f) / 0.25f);
  }
  if (object->name == "MoneyPanel") {
    const double since = now_ - lastLanding_;
    // Half a sine wave: the panel peaks at 1.1 after 0.11 s and is back at 1 after 0.22 s.
    if (since >= 0 && since < kPulse) return 1 + 0.1f * std::sin(static_cast<float>(since / kPulse) * platform::kPi);
  }
  return 1;
}

void HudMoments::DrawCoins(ImDrawList* list, const UiOverlay& ui) const {
  const UiElement* target = ui.Find("CoinIcon");
  if (!target) return;
  const Vector2 to = target->rect.centre();
  const float size = target->rect.height() * 0.8f;
  for (const Coin& c : coins_) {
    const float t = static_cast<float>((now_ - c.start) / kCoinFlight);
    // Coins of one payout start 0.07 s apart; those still waiting are not drawn yet.
    if (t < 0) continue;
    // Up and over in an arc, faster as it nears the counter.
    const float e = t * t * (2.2f - 1.2f * t);
    const Vector2 mid{(c.from.x + to.x) * 0.5f + c.swing * size * 2.5f, std::min(c.from.y, to.y) + size * 1.5f};
    const float a = 1 - e;
    // A quadratic Bézier curve from the start to the icon with mid as its control point. At e = 1
    // the weight a is 0, so the coin ends exactly on the icon's centre.
    const Vector2 p{a * a * c.from.x + 2 * a * e * mid.x + e * e * to.x, a * a * c.from.y + 2 * a * e * mid.y + e * e * to.y};
    // A coin turning as it flies: its width swings.
    const float turn = 0.35f + 0.65f * std::fabs(std::cos(t * 9.0f + c.swing * 3));
    const float s = size * (1.25f - 0.25f * e);
    list->AddCircleFilled(ImVec2(p.x + s * 0.08f, p.y + s * 0.1f), s * 0.5f, IM_COL32(0, 0, 0, 50), 20);
    DrawIcon(list, "Coin", {p.x - s * 0.5f * turn, p.y - s * 0.5f, p.x + s * 0.5f * turn, p.y + s * 0.5f}, kGold);
  }
}

void HudMoments::DrawPresses(ImDrawList* list, const UiOverlay& ui) const {
  for (const Press& p : presses_) {
    const UiElement* e = ui.Find(p.button);
    if (!e) continue;
    // Divides by the same span after which Update drops the press, so the fade reaches zero just
    // as it leaves.
    const float t = static_cast<float>((now_ - p.start) / (kPress + 0.1));
    if (t < 0 || t >= 1) continue;
    // Follows the button's own scale, so the flash covers it exactly while it shrinks and swells.
    const float scale = DrawScale(e->object.get());
    const Vector2 c = e->rect.centre();
    const float hw = e->rect.width() * 0.5f * scale, hh = e->rect.height() * 0.5f * scale;
    const float round = std::min(hw, hh) * 0.18f;
    // A white flash over the button, and a ring leaving it.
    const float flash = (1 - t) * (1 - t);
    list->AddRectFilled(ImVec2(c.x - hw, c.y - hh), ImVec2(c.x + hw, c.y + hh), Rgba(1, 1, 0.9f, 0.6f * flash), round);
    const float grow = 28 * ui.topScale() * Smooth(t);
    list->AddRect(ImVec2(c.x - hw - grow, c.y - hh - grow), ImVec2(c.x + hw + grow, c.y + hh + grow),
                  Rgba(1, 0.95f, 0.6f, 0.9f * (1 - t)), round + grow, 0, 6 * ui.topScale() * (1 - t) + 1);
  }
}

void HudMoments::DrawBursts(ImDrawList* list, const UiOverlay& ui) const {
  const UiElement* panel = ui.Find("XPPanel");
  if (!panel) return;
  const Vector2 c = panel->rect.centre();
  const float k = ui.topScale();
  for (size_t b = 0; b < bursts_.size(); ++b) {
    const float t = static_cast<float>((now_ - bursts_[b]) / kBurst);
    if (t < 0 || t >= 1) continue;
    const float fade = 1 - t;
    // A ring, rays turning slowly, and sparks thrown out and falling.
    list->AddCircle(ImVec2(c.x, c.y), (60 + 420 * Smooth(std::min(1.0f, t * 1.6f))) * k, Rgba(1, 0.9f, 0.3f, fade * fade),
                    48, 10 * k * fade + 1);
    const int rays = std::max(6, static_cast<int>(std::lround(16 * detail_)));
    for (int i = 0; i < rays; ++i) {
      // Spaces the rays evenly and turns them all by 0.15 of a circle, 54 degrees, over the
      // burst's life.
      const float a = (static_cast<float>(i) / static_cast<float>(rays) + t * 0.15f) * 2 * platform::kPi;
      const float r0 = (70 + 260 * t) * k, r1 = r0 + (120 * fade + 20) * k;
      const ImVec2 dir(std::cos(a), std::sin(a));
      list->AddLine(ImVec2(c.x + dir.x * r0, c.y + dir.y * r0), ImVec2(c.x + dir.x * r1, c.y + dir.y * r1),
                    Rgba(1, 0.97f, 0.7f, 0.85f * fade), 8 * k * fade + 1);
    }
    const int sparks = std::max(8, static_cast<int>(std::lround(28 * detail_)));
    for (int i = 0; i < sparks; ++i) {
      const uint32_t seed = static_cast<uint32_t>(b * 131 + static_cast<size_t>(i) * 17);
      const float a = Hash01(seed) * 2 * platform::kPi;
      const float speed = (300 + 500 * Hash01(seed + 1)) * k;
      // Sparks are not stored: each position follows from a hashed angle and speed and the seconds
      // elapsed. The squared term pulls them down the screen, 225 units times k after half a
      // second.
      const float secs = t * static_cast<float>(kBurst);
      const ImVec2 p(c.x + std::cos(a) * speed * secs, c.y + std::sin(a) * speed * secs + 900 * k * secs * secs);
      const bool gold = Hash01(seed + 2) < 0.6f;
      list->AddCircleFilled(p, (6 + 8 * Hash01(seed + 3)) * k * (0.4f + 0.6f * fade),
                            gold ? Rgba(1, 0.82f, 0.1f, fade) : Rgba(0.4f, 0.9f, 1, fade), 10);
    }
  }
}

}  // namespace borer::front
