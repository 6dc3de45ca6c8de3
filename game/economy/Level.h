#pragma once
// A level-and-experience component of its own, separate from the game
// state's counters: a level and an experience amount kept under the
// preference keys "level" and "currentExperience", the experience needed per
// level from a configured table (growing by fixed factors past its end), an
// experience bar, "LEVEL n" labels, and on level-up a reward that is computed
// and shown (nothing pays it out).
//
// Reached through Level::Instance(). The tables are configuration: a scene
// builder calls Validate() once it has set them and reports the text it
// returns. A component left misconfigured logs one error and then does
// nothing, rather than reading past a table.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Rendering.h"
#include "platform/Scene.h"
#include "platform/Ui.h"

class Level : public platform::Component {
 public:
  int32_t level = 0;  ///< loaded from and saved under "level"
  std::vector<platform::Ref<platform::Text>> levelText;  ///< "LEVEL " + level
  /// Shown while the next level is not reached, hidden while it is.
  std::vector<platform::Ref<platform::GameObject>> levelExperienceObjs;
  float currentExp = 0;     ///< loaded from and saved under "currentExperience"
  float levelExp = 0;       ///< experience the current level needs (computed)
  float currentReward = 0;  ///< reward of the latest level-up
  /// Experience needed per level, indexed by level (at least one entry).
  std::vector<float> experienceNeeded;
  /// Reward per level, indexed by level (at least as many as experienceNeeded).
  std::vector<int32_t> rewardLevel;
  platform::Ref<platform::RectTransform> scale;  ///< the experience bar
  platform::Ref<platform::GameObject> levelUpButton;
  std::vector<platform::Ref<platform::TextMesh>> rewardLevelText;  ///< "+$" + reward
  float lerp = 0;          ///< bar fill fraction, 0..1
  float currentScale = 0;  ///< bar width

  /// The scene's Level: the cached one, else the first found in the scene
  /// (null when there is none).
  static Level* Instance();

  /// Empty when the tables are usable; otherwise what is wrong with them.
  std::string Validate() const;

  /// Completes the level: reward computed and shown, level saved, experience 0.
  void levelUp();
  /// levelUp without touching the reward labels (the debug console's path).
  void levelUpConsole();
  void addExperience(float toAdd);
  void checkLevelUpTip();
  void collectLevelUpEarnings() {}
  void collectLevelUpEarningsTriple() {}

  void Start() override;

 private:
  void checkLevelExperience();
  void checkScale();
  void experienceButtons(bool setBool);
  void getSavedStatus();
  std::string displayCoins(float number) const;
  /// Shows the level-up button (and hides the experience objects) when
  /// `currentExp` reaches `needed`, else the reverse.
  void ShowLevelUpState(float needed);
  void LevelUp(bool showReward);
  /// False (with one logged error) while the tables are unusable.
  bool Usable();

  float scaleSize = 260;  ///< full bar width
  float scaleY = 0;       ///< bar height, set before the first frame tick
  bool reportedMisconfiguration_ = false;

  static platform::Ref<Level> instance;
};
