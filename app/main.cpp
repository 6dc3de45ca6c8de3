// borer: the program. Until the game scenes exist it runs an empty scene
// headless for a few frames and says so.
#include <cstdio>

#include "platform/scene.h"

int main() {
  platform::World world;
  world.RegisterScene(0, "Empty", [](platform::World& w) { w.CreateObject("Empty"); });
  world.LoadSceneNow(0);
  world.RunFrames(60);
  std::printf("borer: ran an empty scene headless for %lld frames (the game scenes are not built yet)\n",
              static_cast<long long>(world.clock().frameCount));
  return 0;
}
