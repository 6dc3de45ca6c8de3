// The first scene. Until the SDK is in place it only hands over to the game.
#include "app/Headless.h"
#include "app/Program.h"
#include "platform/scenes.h"

namespace borer {

namespace {
struct StartGame : platform::Component {
  void Start() override { platform::SceneManager::LoadScene(kGameScene); }
};
}  // namespace

bool RegisterSdkContent(platform::World&, const Config&, const std::string&, std::string*) { return true; }

void BuildFirstScene(platform::World& world, const Config&) {
  world.CreateObject("Start")->AddComponent<StartGame>();
}

void AddSdkSummary(platform::World&, platform::Json&) {}

void HeadlessPlayer::AfterFrame(platform::World&) {}

}  // namespace borer
