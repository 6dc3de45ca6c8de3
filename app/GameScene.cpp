// The game scene. Placeholder until the scene set-up lands.
#include "app/Headless.h"
#include "app/Program.h"

namespace borer {

void RegisterGameContent(platform::World&, const Config&) {}

void BuildGameScene(platform::World& world, const Config&) { world.CreateObject("GM"); }

void AddGameSummary(platform::World&, platform::Json&) {}

}  // namespace borer
