#pragma once
// The game's consent hook: it sits in the first scene next to the SDK, hands
// the SDK its protocol before its first frame tick, and moves on to the game
// scene whenever consent is settled, the first time and after every later
// decision (an opt-out reloads the game scene).
#include <string>

#include "platform/Scene.h"
#include "sdk/consent/UserConsentFeature.h"

class TamsaUserConsentPopup : public platform::Component, public ConsentLawProtocol {
 public:
  /// Build index of the game scene.
  static constexpr int kGameSceneIndex = 1;

  /// Keeps the hook across scene loads: the SDK holds it as its protocol for the whole run,
  /// and a later decision (an opt-out in the game scene) must still reach it.
  void Awake() override;
  /// Hands this hook to the SDK core, which processes consent.
  void Start() override;
  /// Loads the game scene (again on every call).
  void ConsentLawAccepted() override;

  /// How many times consent was settled this run (for summaries).
  int acceptedCount() const { return acceptedCount_; }

 private:
  int acceptedCount_ = 0;
};

/// Creates the first scene's consent hook: a root object "TamsaUserConsentPopup" carrying the
/// component. The consent file is read before the hook's SetProtocol whatever the order of
/// creation, so it may be built before or after the SDK object.
platform::GameObject* CreateConsentHook(platform::World& world);
