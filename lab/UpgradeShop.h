#pragma once
// The upgrade panel of the running game scene, read and pressed the way a
// player does: prices, levels and the interactable flags of the HUD's three
// buttons, and a press on one of them.
#include "game/economy/CanvasManager.h"
#include "game/economy/GameManager.h"
#include "lab/strategies/Upgrade.h"
#include "platform/Scene.h"

namespace borer::lab {

class UpgradeShop {
 public:
  /// Finds the game state and the HUD once the game scene runs; false before.
  bool Attach(platform::World& world);
  /// The panel after frame `frame`; Attach must have succeeded.
  ShopView View(long long frame, double seconds) const;
  /// Presses the button of `upgrade`. True when the press bought a level
  /// (a button that is not interactable takes no press).
  bool Press(Upgrade upgrade);

  GameManager* game() const { return game_.get(); }

 private:
  platform::GameObject* ButtonObject(Upgrade upgrade) const;

  platform::Ref<GameManager> game_;
  platform::Ref<CanvasManager> hud_;
};

/// The level of `upgrade` in the game state.
int32_t LevelOf(const GameManager& game, Upgrade upgrade);

}  // namespace borer::lab
