#pragma once
// Loading scenes by build index on the current world. Scenes are builder
// functions registered with World::RegisterScene.
#include "platform/Scene.h"

namespace platform {

struct SceneManager {
  /// Loads at the end of the current frame.
  static void LoadScene(int buildIndex) { World::Current().LoadScene(buildIndex); }
  static int activeSceneIndex() { return World::Current().activeSceneIndex(); }
};

}  // namespace platform
