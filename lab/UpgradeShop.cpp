/*
 * Gives a lab run the eyes and hands of a player on the upgrade panel. Attach must succeed first,
 * as it finds the game state and, through it, the HUD that the other methods use. View then copies
 * money, prices, levels and button states into a ShopView, and Press clicks a button and compares
 * the level before and after.
 */
#include "lab/UpgradeShop.h"

#include "game/machine/MachineManager.h"
#include "platform/Ui.h"

namespace borer::lab {

int32_t LevelOf(const GameManager& game, Upgrade upgrade) {
  switch (upgrade) {
    case Upgrade::Speed: return game.speedLevel;
    case Upgrade::Refine: return game.refineLevel;
    case Upgrade::Extraction: return game.extractionLevel;
  }
  return 0;
}

bool UpgradeShop::Attach(platform::World& world) {
  // Once both are found the search by name is skipped; while either is missing, both are looked up
  // again.
  if (game_ && hud_) return true;
  platform::GameObject* gm = world.Find("GM");
  game_ = gm ? gm->GetComponent<GameManager>() : nullptr;
  hud_ = game_ ? game_->UI.get() : nullptr;
  return game_ && hud_;
}

platform::GameObject* UpgradeShop::ButtonObject(Upgrade upgrade) const {
  CanvasManager* hud = hud_.get();
  if (!hud) return nullptr;
  switch (upgrade) {
    case Upgrade::Speed: return hud->button1.get();
    case Upgrade::Refine: return hud->button2.get();
    case Upgrade::Extraction: return hud->button3.get();
  }
  return nullptr;
}

ShopView UpgradeShop::View(long long frame, double seconds) const {
  const GameManager& g = *game_;
  ShopView v;
  v.frame = frame;
  v.seconds = seconds;
  v.money = g.money;
  v.layerValue = g.layerValue;
  v.layerValueIncrement = g.layerValueIncrement;
  const MachineManager* machine = g.Machine.get();
  v.layersDug = machine ? machine->layerCount : 0;
  // Indexed by the numeric value of Upgrade, as are the maxima and the offers, so the order must
  // follow that enum.
  const float prices[] = {g.speedNextLvlCost, g.refineNextLvlCost, g.extractionNextLvlCost};
  const int32_t maxima[] = {g.maxSpeedLevel, g.maxRefineLevel, g.maxExtractionLevel};
  for (Upgrade u : kUpgrades) {
    Offer& o = v.offers[static_cast<size_t>(u)];
    o.upgrade = u;
    o.price = prices[static_cast<size_t>(u)];
    o.level = LevelOf(g, u);
    o.maxLevel = maxima[static_cast<size_t>(u)];
    platform::GameObject* object = ButtonObject(u);
    platform::Button* button = object ? object->GetComponent<platform::Button>() : nullptr;
    // The flag alone is not enough: a button that is missing, disabled or inactive also counts as
    // closed to presses.
    o.interactable = button && button->interactable && button->isActiveAndEnabled();
  }
  return v;
}

bool UpgradeShop::Press(Upgrade upgrade) {
  platform::GameObject* object = ButtonObject(upgrade);
  platform::Button* button = object ? object->GetComponent<platform::Button>() : nullptr;
  GameManager* g = game_.get();
  if (!button || !g) return false;
  const int32_t before = LevelOf(*g, upgrade);
  button->Click();
  // Success is judged by the level having risen, so a click that the game ignores returns false.
  return LevelOf(*g, upgrade) > before;
}

}  // namespace borer::lab
