// Levels and experience: the table lookup with its growth past the end, the
// bar, the labels and the level-up reward.
#include "game/economy/Level.h"

#include <algorithm>
#include <cmath>

#include "game/economy/GameMath.h"
#include "game/economy/NumberFormat.h"
#include "platform/Log.h"
#include "platform/Preferences.h"

using namespace platform;

namespace {

constexpr const char* kLevelKey = "level";
constexpr const char* kExperienceKey = "currentExperience";

// Growth of the experience needed past the end of the table, per level: the
// first 25 steps (indexes up to 24) grow by 1.2, the later ones by 1.15.
constexpr int kLastSteepStep = 24;
constexpr float kSteepGrowth = 1.2f;
constexpr float kGentleGrowth = 1.15f;

}  // namespace

Ref<Level> Level::instance;

Level* Level::Instance() {
  if (!instance) instance = World::Current().FindObjectOfType<Level>();
  return instance.get();
}

std::string Level::Validate() const {
  if (experienceNeeded.empty()) return "Level: experienceNeeded is empty; it needs at least one entry";
  if (rewardLevel.size() < experienceNeeded.size())
    return "Level: rewardLevel has " + std::to_string(rewardLevel.size()) + " entries but experienceNeeded has " +
           std::to_string(experienceNeeded.size()) + "; every level of the table needs a reward";
  return {};
}

bool Level::Usable() {
  std::string error = Validate();
  if (error.empty()) return true;
  if (!reportedMisconfiguration_) {
    reportedMisconfiguration_ = true;
    Debug::LogError(error);
  }
  return false;
}

void Level::Start() {
  scaleY = 63;
  getSavedStatus();
}

void Level::getSavedStatus() {
  PreferenceStore& prefs = world().preferences();
  level = prefs.GetInt(kLevelKey, 0);
  currentExp = prefs.GetFloat(kExperienceKey, 0);
  if (!Usable()) return;
  checkLevelExperience();
  checkScale();
}

void Level::checkLevelExperience() {
  const int32_t n = static_cast<int32_t>(experienceNeeded.size());
  if (level < n) {
    // A negative level (an edited store) reads the first entry instead of
    // indexing before the table.
    levelExp = experienceNeeded[static_cast<size_t>(level < 0 ? 0 : level)];
  } else {
    float x = experienceNeeded.back();
    for (int32_t i = n - 1; i <= level - 1; ++i) {
      x *= i <= kLastSteepStep ? kSteepGrowth : kGentleGrowth;
      // Past infinity (or at zero) further factors change nothing, so a huge
      // stored level does not spin here.
      if (!std::isfinite(x) || x == 0) break;
    }
    levelExp = x;
  }
  ShowLevelUpState(levelExp);
}

void Level::ShowLevelUpState(float needed) {
  const bool reached = currentExp >= needed;
  if (levelUpButton) levelUpButton->SetActive(reached);
  experienceButtons(!reached);
}

void Level::checkScale() {
  lerp = std::min(currentExp / levelExp, 1.0f);
  currentScale = Mathf::Lerp(0, scaleSize, lerp);
  if (scale) scale->sizeDelta = Vector2(currentScale, scaleY);
  const std::string label = "LEVEL " + std::to_string(level);
  for (auto& t : levelText)
    if (t) t->text = label;
}

void Level::experienceButtons(bool setBool) {
  for (auto& o : levelExperienceObjs)
    if (o) o->SetActive(setBool);
}

void Level::addExperience(float toAdd) {
  if (!Usable()) return;
  currentExp += toAdd;
  world().preferences().SetFloat(kExperienceKey, currentExp);
  ShowLevelUpState(levelExp);  // against the level's need as it was before this call
  checkLevelExperience();
  checkScale();
}

void Level::levelUp() { LevelUp(true); }

void Level::levelUpConsole() { LevelUp(false); }

void Level::LevelUp(bool showReward) {
  if (!Usable()) return;
  const int32_t n = static_cast<int32_t>(experienceNeeded.size());
  if (level < n)
    currentReward = static_cast<float>(rewardLevel[static_cast<size_t>(level < 0 ? 0 : level)]);
  else
    currentReward = levelExp * 0.2f;  // a fifth of what the completed level needed
  level = gamemath::SaturatingAdd(level, 1);
  currentExp = 0;
  if (showReward) {
    const std::string text = "+$" + displayCoins(currentReward);
    for (auto& t : rewardLevelText)
      if (t) t->text = text;
  }
  PreferenceStore& prefs = world().preferences();
  {
    // Level and experience as one unit: a crash between them would keep the
    // new level with the old level's experience.
    auto batch = prefs.BeginBatch();
    prefs.SetInt(kLevelKey, level);
    prefs.SetFloat(kExperienceKey, 0);
  }
  checkLevelExperience();
  checkScale();
}

void Level::checkLevelUpTip() {
  if (!Usable()) return;
  checkLevelExperience();
}

std::string Level::displayCoins(float number) const { return numfmt::RewardCoinsText(number); }
