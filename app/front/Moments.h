#pragma once
// The game's moments made visible over the HUD, read from the game state
// after each frame and never acted upon: coins rising from a layer's pay-out
// to the money counter (which pulses as they land), a press and a flash on
// the upgrade just bought, a burst round the level panel on a level-up. The
// HUD draws as laid out; the only hook into it is the scale a moment gives
// an element (UiOverlay::SetDrawScale).
#include <string>
#include <vector>

#include "app/front/Mat4.h"
#include "app/front/Ui.h"
#include "platform/Scene.h"

class GameManager;
class Level;
struct ImDrawList;

namespace borer::front {

/// What is playing, for tests and the page's state.
struct MomentCounts {
  int pays = 0;       ///< coin flights started
  int presses = 0;    ///< upgrades pressed
  int levelUps = 0;   ///< level-up bursts started
  int coinsInFlight = 0;
};

class HudMoments {
 public:
  /// Compares the game state with the last frame's, starts the moments that
  /// follow, and draws the ones playing into `list` over the HUD laid out in
  /// `ui`. `viewProjection` places the 3D pop-up on a `width` × `height` screen.
  void Update(platform::World& world, const UiOverlay& ui, const Mat4& viewProjection, float width, float height,
              ImDrawList* list);
  /// The scale of `object`'s drawing this frame: a pressed button, the
  /// counter taking coins; 1 otherwise.
  float DrawScale(const platform::GameObject* object) const;
  const MomentCounts& counts() const { return counts_; }
  /// Fraction of each effect's pieces drawn (the renderer's quality step).
  void SetDetail(float share) { detail_ = share; }

  static constexpr double kCoinFlight = 0.75;
  static constexpr double kPress = 0.35;
  static constexpr double kBurst = 1.1;

 private:
  struct Coin {
    double start;
    platform::Vector2 from;
    float swing;
  };
  struct Press {
    std::string button;
    double start;
  };
  struct Watched {
    int32_t money = 0;
    int32_t levels[3] = {};
    int32_t level = 0;
  };

  void Observe(platform::World& world, const UiOverlay& ui, const Mat4& viewProjection, float width, float height);
  void DrawCoins(ImDrawList* list, const UiOverlay& ui) const;
  void DrawPresses(ImDrawList* list, const UiOverlay& ui) const;
  void DrawBursts(ImDrawList* list, const UiOverlay& ui) const;

  platform::Ref<GameManager> game_;
  platform::Ref<Level> level_;
  bool seen_ = false;
  Watched last_;
  double now_ = 0;
  std::vector<Coin> coins_;
  std::vector<Press> presses_;
  std::vector<double> bursts_;
  double lastLanding_ = -1e9;
  float detail_ = 1;
  MomentCounts counts_;
};

}  // namespace borer::front
