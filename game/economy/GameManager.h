#pragma once
// The game state on the scene object "GM": money, player level and
// experience, the three machine upgrades with their next prices, the pay per
// dug layer and the active contract. It lays out the tunnel, links the HUD
// and the machine, keeps six preference keys and starts the machine.
//
// Every other game component reaches it by finding "GM" and taking this
// component. Configuration fields are public and set by the scene builder
// (inside a build scope, so before OnEnable runs).
#include <array>
#include <cstdint>
#include <vector>

#include "game/economy/Contract.h"
#include "platform/Paths.h"
#include "platform/Resources.h"
#include "platform/Routines.h"
#include "platform/Scene.h"

class CanvasManager;
class MachineManager;

class GameManager : public platform::Component {
 public:
  // hidden: set when the component is enabled
  platform::Ref<CanvasManager> UI;        ///< from the scene object "Canvas"
  platform::Ref<MachineManager> Machine;  ///< from `machine`

  // -- Game Stats
  int32_t money = 1000;
  int32_t level = 1;  ///< changed only by LoadFromPrefs

  // -- Layers
  platform::Ref<platform::GameObject> constructionLayer;  ///< hidden at the first tunnel extension
  platform::Ref<platform::GameObject> firstLayerMould;    ///< anchor of the next batch of layers
  const platform::Template* layerMould = nullptr;         ///< the tunnel-layer template
  std::vector<platform::Ref<platform::GameObject>> layers;  ///< the latest batch

  // -- Machine
  platform::Ref<platform::GameObject> machine;  ///< carries the MachineManager

  // -- Machine Stats
  int32_t speedLevel = 1;
  int32_t refineLevel = 1;
  int32_t extractionLevel = 1;

  // -- Machine Stats - Max Level: no purchase goes past these (a maximum below
  // 1 allows none), and a stored level above one is brought back at start
  int32_t maxSpeedLevel = 0;
  int32_t maxRefineLevel = 0;
  int32_t maxExtractionLevel = 0;

  // -- Machine Stats - Level Cost: prices of the next level, whole numbers
  // once updatePriceStats has run
  float speedNextLvlCost = 1.0f;
  float refineNextLvlCost = 1.0f;
  float extractionNextLvlCost = 1.0f;

  // -- Contracts
  float minDigSize = 0;
  float minSizeMultiply = 0;
  int32_t bonusValuePeerKm = 0;
  int32_t layersToDug = 0;  ///< raised by 4 by the machine at every tunnel extension
  int32_t layerValue = 100;
  int32_t layerValueIncrement = 100;

  // hidden
  Contract activeContract;
  std::vector<Contract> completedContracts;  ///< declared; nothing uses it

  // -- Mic
  platform::Ref<platform::GameObject> showCoins;  ///< coin pop-up with a child "TextValue" (TextMesh)
  std::vector<platform::Ref<platform::GameObject>> startLayers;  ///< declared; nothing uses it
  platform::Ref<platform::Transform> train;

  // -- Out of the loop Splines
  platform::Ref<platform::SplinePath> trainSpline;

  /// level, curXP, nextLevelXP
  std::array<int32_t, 3> GetLevelInfo() const;
  /// Writes each of the six keys whose stored value differs (or is missing),
  /// all in one preference batch.
  void SaveToPrefs();
  /// Takes each of the six keys that is stored; writes the field for each
  /// that is not. A stored value outside the game's range (money or
  /// experience below 0, a level below 1, an upgrade level above its
  /// maximum) is replaced by the nearest value in range, logged and written
  /// back. Then prices, HUD and buttons are refreshed (UpdateUI).
  void LoadFromPrefs();
  /// Money never goes below 0 or past the int32 maximum; both refresh the
  /// upgrade buttons' states, which follow the money.
  void AddMoney(int32_t value);
  void RemoveMoney(int32_t value);
  void AddXP(int32_t value);
  /// The coin pop-up: "+value" for 2 seconds.
  platform::Routine ShowCoing(int32_t value);
  /// The three purchases, the actions of the upgrade buttons. Each buys only
  /// a level up to the upgrade's maximum whose price the money pays in full,
  /// and saves money and level as one unit; a refused one changes nothing.
  void UpgradeSpeed();
  void UpgradeRefine();
  void UpgradeExtraction();
  void updatePriceStats();
  void UpdateUI();
  void GetNewContract();
  void SetupMachine();
  /// Lays `qnt` layers along −z, 4 units apart, after `firstLayerMould`.
  void SpawnTunnelLayers(int32_t qnt);
  /// Starts the decorative train once the machine has dug three layers.
  /// Started on a BuildLayer, so it holds this component weakly.
  platform::Routine StartTrain();

  void OnEnable() override;
  void Start() override;

  int32_t curXPValue() const { return curXP; }
  int32_t nextLevelXPValue() const { return nextLevelXP; }

 private:
  /// Brings the machine's rates and parts and `layerValue` in line with
  /// upgrade levels restored from the store (see OnEnable).
  void ApplyRestoredLevels();

  int32_t curXP = 0;
  int32_t nextLevelXP = 100;

  // The levels the machine's rates and `layerValue` currently reflect: the
  // configured ones until a purchase or a restore moves them on.
  bool appliedLevelsKnown_ = false;
  int32_t appliedSpeedLevel_ = 0;
  int32_t appliedRefineLevel_ = 0;
  int32_t appliedExtractionLevel_ = 0;
};
