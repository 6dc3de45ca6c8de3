#pragma once
// Frame and physics-step durations and the global time scale, read from the
// current world's clock.
#include <cstdint>

#include "platform/Scene.h"

namespace platform {

struct Time {
  /// Scaled duration of the current frame; inside a physics step, the step (0.02).
  static float deltaTime() {
    const FrameClock& k = World::Current().clock();
    return k.inPhysicsStep ? kPhysicsStep : k.deltaTime;
  }
  static float fixedDeltaTime() { return kPhysicsStep; }
  static float unscaledDeltaTime() { return World::Current().clock().unscaledDeltaTime; }
  /// Scaled game time since the world started, in seconds.
  static double time() { return World::Current().clock().time; }
  static float timeScale() { return World::Current().clock().timeScale; }
  /// Negative scales count as 0 (paused).
  static void SetTimeScale(float scale) { World::Current().SetTimeScale(scale); }
  static int64_t frameCount() { return World::Current().clock().frameCount; }
  static bool inFixedTimeStep() { return World::Current().clock().inPhysicsStep; }
};

}  // namespace platform
