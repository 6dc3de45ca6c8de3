#pragma once
// The HUD on the scene object "Canvas": the money label with its counting
// animation, the level panel, the three upgrade buttons and the camera step
// along the camera path. It keeps no game state: every value it shows is read
// from the GameManager, which calls in whenever money, prices or levels change.
#include <string>

#include "platform/Paths.h"
#include "platform/Routines.h"
#include "platform/Scene.h"
#include "platform/Ui.h"

class GameManager;
struct Contract;

class CanvasManager : public platform::Component {
 public:
  // hidden: resolved from the scene object "GM" when enabled (and lazily by
  // UpdateLevelPanel when the game state fills the HUD before that).
  platform::Ref<GameManager> GM;

  // -- Level
  platform::Ref<platform::Text> level;          ///< "lvl. {0}"
  platform::Ref<platform::Image> levelBar;      ///< fill = experience / experience needed
  platform::Ref<platform::GameObject> nextLevelBtn;  ///< shown by GameManager::AddXP
  platform::Ref<platform::GameObject> curLevelInfo;  ///< hidden by GameManager::AddXP

  // -- Money
  platform::Ref<platform::Text> money;

  // -- Machine Buttons: each has a Button component and the children
  // "Level" and "Cost", both with a Text.
  platform::Ref<platform::GameObject> button1;  ///< speed
  platform::Ref<platform::GameObject> button2;  ///< refine
  platform::Ref<platform::GameObject> button3;  ///< extraction

  // -- Cameras - Splines: the camera is the first follower of this path.
  platform::Ref<platform::SplinePath> cameraSpline;

  // -- Cameras - Settings
  float cameraMoveDuration = 0;  ///< seconds per camera step
  float cameraMoveSize = 0;      ///< path fraction per camera step

  /// Money label from `_money`, then the level panel (`_level` is unused:
  /// the panel reads the level from the game state).
  void SetStartValues(int _level, float _money);
  /// Counts the money label from `curValue` to `newValue` over one second,
  /// one step per physics step. The game state starts it on itself, so it
  /// stops with the game state; it stops by itself if the HUD goes away.
  platform::Routine UpdateMoney(int curValue, int newValue);
  /// Level label and level bar from GameManager::GetLevelInfo().
  void UpdateLevelPanel();
  /// Level, price and interactable flag of the three upgrade buttons.
  void UpdateButtons();
  /// Only the interactable flags, from the money, levels and prices as they
  /// are now: a button is on when its level is below the maximum, its price
  /// is below the money (float32) and the money pays the price in full. The
  /// game state calls it on every change of money, so it formats nothing.
  void UpdateButtonStates();
  /// Kept for the scene's bindings; shows nothing.
  void ActiveContractUI(const Contract& contract);
  /// Moves the camera one step (`cameraMoveSize`) along its path, up or down,
  /// as a routine owned by the HUD.
  void MoveCamera(bool up);
  platform::Routine SmothMoveCamera(bool up);
  /// The compact money text used for every amount on the HUD.
  std::string DisplayCoins(float number) const;

  void OnEnable() override;

 private:
  void ResolveGameManager();
};
