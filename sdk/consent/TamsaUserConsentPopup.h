#pragma once
// The game's consent hook: it sits in the first scene next to the SDK, hands
// the SDK its protocol before its first frame tick, and moves on to the game
// scene whenever consent is settled.
#include <string>

#include "platform/scene.h"
#include "sdk/consent/UserConsentFeature.h"

class TamsaUserConsentPopup : public platform::Component, public ConsentLawProtocol {
 public:
  /// Build index of the game scene.
  static constexpr int kGameSceneIndex = 1;

  /// Hands this hook to the SDK core, which processes consent.
  void Start() override;
  /// Loads the game scene (again on every call).
  void ConsentLawAccepted() override;

  /// How many times consent was settled this run (for summaries).
  int acceptedCount() const { return acceptedCount_; }

 private:
  int acceptedCount_ = 0;
};

/// Creates the first scene's consent hook object "TamsaUserConsentPopup". Create it after
/// the SDK object, so that the consent feature starts first.
platform::GameObject* CreateConsentHook(platform::World& world, platform::Transform* parent = nullptr);
