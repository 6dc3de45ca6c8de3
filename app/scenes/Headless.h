#pragma once
// What the headless runner does beside the frame loop: answering popups the
// way a player would, and the summary's sections.
#include <string>
#include <utility>
#include <vector>

#include "platform/Json.h"
#include "platform/Scene.h"

namespace borer {

/// How a headless run answers the popups.
struct HeadlessAnswers {
  /// "accept": answer a GDPR consent popup the way a player would.
  std::string consent;
  /// Modules to switch off through the opt-out popup once the game scene runs.
  std::vector<std::string> optOut;
};

class HeadlessPlayer {
 public:
  explicit HeadlessPlayer(HeadlessAnswers answers) : answers_(std::move(answers)) {}
  /// Called after every frame: answers the popups the options ask for.
  void AfterFrame(platform::World& world);

 private:
  HeadlessAnswers answers_;
  bool consentAnswered_ = false;
  bool optOutTriggered_ = false;
  bool optOutAnswered_ = false;
};

/// Adds the game's state, HUD and level sections (app/scenes/GameScene.cpp).
void AddGameSummary(platform::World& world, platform::Json& summary);
/// Adds the SDK's and the consent's sections (app/scenes/FirstScene.cpp). While the
/// consent popup waits for an answer the consent's status reads "pending".
void AddSdkSummary(platform::World& world, platform::Json& summary);
/// The names the opt-out popup lists its modules by, once the SDK has made them.
std::vector<std::string> ConsentModuleNames(platform::World& world);

}  // namespace borer
