// Pinch zoom: direction, size of the change and the 45..60 clamp.
#include "game/economy/PinchZoom.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/Input.h"

using namespace platform;

namespace {

struct PinchScene {
  World world;
  Camera* camera;
  // The zoom component is handed no camera and has to find this one itself. The field of view is
  // set before the first step, so the clamp already applies to it there.
  PinchScene(float fieldOfView) {
    camera = world.CreateObject("Main Camera")->AddComponent<Camera>();
    camera->fieldOfView = fieldOfView;
    world.CreateObject("Zoom")->AddComponent<PinchZoom>();
  }
  // One frame with these touches, then none.
  void Frame(std::vector<Touch> touches) {
    // Touches must be in place before the step that reads them. Clearing them afterwards keeps one
    // frame's fingers out of the next.
    world.input().touches = std::move(touches);
    world.Step(1.0f / 60);
    world.input().touches.clear();
  }
};

// The finger was at x - dx one frame earlier. At(100, -25) and At(200, 25) thus came from 125 and
// 175, so their distance grew from 50 to 100. Both share the same y, which leaves the distance
// purely horizontal.
Touch At(float x, float dx) { return Touch{0, Vector2(x, 300), Vector2(dx, 0)}; }

}  // namespace

TEST(PinchZoom, FieldOfViewFollowsThePinch) {
  struct Case {
    const char* what;
    float start;
    std::vector<Touch> touches;
    float end;
  };
  // Fingers at x 100 and 200 now; their movements differ by 50 pixels in
  // the two pinch cases, so the view changes by 50 × 0.1 = 5 degrees.
  const std::vector<Case> cases = {
      {"apart zooms in", 55, {At(100, -25), At(200, 25)}, 50},
      {"together zooms out", 50, {At(100, 25), At(200, -25)}, 55},
      {"parallel moves change nothing", 50, {At(100, 30), At(200, 30)}, 50},
      {"one touch changes nothing", 50, {At(100, -25)}, 50},
      {"three touches change nothing", 50, {At(100, -25), At(200, 25), At(300, 40)}, 50},
      {"zooming out stops at 60", 57, {At(100, 25), At(200, -25)}, 60},
      {"zooming in stops at 45", 45, {At(100, -25), At(200, 25)}, 45},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PinchScene s(c.start);
    s.Frame(c.touches);
    EXPECT_FLOAT_EQ(s.camera->fieldOfView, c.end);
  }
}

TEST(PinchZoom, ViewIsClampedFromTheFirstFrameWithoutTouches) {
  struct Case {
    float configured;
    float shown;
  };
  // The clamp does not depend on a pinch: 70 drops to 60 and 30 rises to 45 with no fingers down,
  // while 52 is left alone.
  for (const Case& c : std::vector<Case>{{70, 60}, {30, 45}, {52, 52}}) {
    PinchScene s(c.configured);
    s.Frame({});
    EXPECT_FLOAT_EQ(s.camera->fieldOfView, c.shown);
  }
}

TEST(PinchZoom, SensitivityScalesTheChange) {
  PinchScene s(50);
  // Half the speed of the cases above halves the change: 50 × 0.05 = 2.5 degrees per frame.
  s.world.FindObjectOfType<PinchZoom>()->zoomModifierSpeed = 0.05f;
  s.Frame({At(100, 25), At(200, -25)});
  EXPECT_FLOAT_EQ(s.camera->fieldOfView, 52.5f);
  s.Frame({At(100, 25), At(200, -25)});
  EXPECT_FLOAT_EQ(s.camera->fieldOfView, 55.0f) << "each frame of the pinch adds its own change";
}
