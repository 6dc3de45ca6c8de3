// Touches from the window: real finger events and the mouse emulation of a
// pinch, seen by components through the engine's touches, and driving
// PinchZoom.
#include <memory>
#include <vector>

#include "game/economy/PinchZoom.h"
#include "platform/Input.h"
#include "platform/Rendering.h"
#include "tests/app/front/FrontTestSupport.h"

using namespace platform;
using namespace front_test;

namespace {

/// Records the touches each frame tick sees.
class TouchProbe : public Component {
 public:
  std::vector<std::vector<Touch>> frames;
  void Update() override { frames.push_back(world().input().touches); }
};

class TouchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    front = OpenOffscreen(360, 640);
    ASSERT_NE(front, nullptr);
    front->Attach(world);
    GameObject* cam = world.CreateObject("Main Camera");
    camera = cam->AddComponent<Camera>();
    camera->fieldOfView = 52;
    zoom = cam->AddComponent<PinchZoom>();
    probe = world.CreateObject("Probe")->AddComponent<TouchProbe>();
    RunFrames(*front, 1);
    probe->frames.clear();
  }
  void TearDown() override { front.reset(); }

  void Push(WindowEvent::Kind kind, Vector2 at, int64_t finger = 0, int button = 0) {
    WindowEvent e;
    e.kind = kind;
    e.position = at;
    e.fingerId = finger;
    e.button = button;
    front->window().PushEvent(e);
  }

  World world;
  std::unique_ptr<FrontEnd> front;
  Camera* camera = nullptr;
  PinchZoom* zoom = nullptr;
  TouchProbe* probe = nullptr;
};

TEST_F(TouchTest, FingerEventsBecomeTouchesWithTheirMovement) {
  Push(WindowEvent::Kind::FingerDown, {100, 600}, 77);
  RunFrames(*front, 1);
  Push(WindowEvent::Kind::FingerMove, {130, 560}, 77);
  RunFrames(*front, 1);
  Push(WindowEvent::Kind::FingerUp, {130, 560}, 77);
  RunFrames(*front, 2);
  ASSERT_EQ(probe->frames.size(), 4u);
  ASSERT_EQ(probe->frames[0].size(), 1u);
  // Pixels from the bottom left: window y 600 of 640 is 40 up.
  EXPECT_NEAR(probe->frames[0][0].position.x, 100, 1);
  EXPECT_NEAR(probe->frames[0][0].position.y, 40, 1);
  EXPECT_EQ(probe->frames[0][0].deltaPosition, Vector2(0, 0));
  ASSERT_EQ(probe->frames[1].size(), 1u);
  EXPECT_NEAR(probe->frames[1][0].deltaPosition.x, 30, 1);
  EXPECT_NEAR(probe->frames[1][0].deltaPosition.y, 40, 1);
  EXPECT_EQ(probe->frames[1][0].fingerId, probe->frames[0][0].fingerId);
  // The lift is seen once, then the touch is gone.
  EXPECT_EQ(probe->frames[2].size(), 1u);
  EXPECT_TRUE(probe->frames[3].empty());
}

TEST_F(TouchTest, TwoRealFingersPinchTheCamera) {
  Push(WindowEvent::Kind::FingerDown, {150, 320}, 1);
  Push(WindowEvent::Kind::FingerDown, {210, 320}, 2);
  RunFrames(*front, 1);
  // Apart: each finger 25 pixels out, their movements differ by 50: 5 degrees in.
  Push(WindowEvent::Kind::FingerMove, {125, 320}, 1);
  Push(WindowEvent::Kind::FingerMove, {235, 320}, 2);
  RunFrames(*front, 1);
  EXPECT_NEAR(camera->fieldOfView, 47, 0.1f);
  // Together again: back out.
  Push(WindowEvent::Kind::FingerMove, {150, 320}, 1);
  Push(WindowEvent::Kind::FingerMove, {210, 320}, 2);
  RunFrames(*front, 1);
  EXPECT_NEAR(camera->fieldOfView, 52, 0.1f);
  ASSERT_FALSE(probe->frames.empty());
  EXPECT_EQ(probe->frames.back().size(), 2u);
  EXPECT_NE(probe->frames.back()[0].fingerId, probe->frames.back()[1].fingerId);
}

TEST_F(TouchTest, RightDragEmulatesAPinch) {
  Push(WindowEvent::Kind::MouseDown, {180, 400}, 0, 3);
  RunFrames(*front, 1);
  ASSERT_EQ(probe->frames.back().size(), 2u) << "two fingers down under the pointer";
  // Up 30 pixels spreads each finger 30 pixels: 6 degrees in.
  Push(WindowEvent::Kind::MouseMove, {180, 370});
  RunFrames(*front, 1);
  EXPECT_NEAR(camera->fieldOfView, 46, 0.1f);
  // Down 50 pixels from there brings them together: 10 degrees out.
  Push(WindowEvent::Kind::MouseMove, {180, 420});
  RunFrames(*front, 1);
  EXPECT_NEAR(camera->fieldOfView, 56, 0.1f);
  Push(WindowEvent::Kind::MouseUp, {180, 420}, 0, 3);
  RunFrames(*front, 2);
  EXPECT_TRUE(probe->frames.back().empty());
  // A left drag is no pinch.
  Push(WindowEvent::Kind::MouseDown, {180, 400}, 0, 1);
  Push(WindowEvent::Kind::MouseMove, {180, 300});
  RunFrames(*front, 1);
  EXPECT_TRUE(probe->frames.back().empty());
  EXPECT_NEAR(camera->fieldOfView, 56, 0.1f);
}

TEST_F(TouchTest, CtrlWheelPinchesOneStepPerNotch) {
  WindowEvent wheel;
  wheel.kind = WindowEvent::Kind::MouseWheel;
  wheel.position = {180, 320};
  wheel.wheel = 1;
  wheel.ctrl = true;
  front->window().PushEvent(wheel);
  RunFrames(*front, 1);
  // Each finger moves 20 pixels apart: 4 degrees in, for that one frame.
  EXPECT_NEAR(camera->fieldOfView, 48, 0.1f);
  ASSERT_EQ(probe->frames.back().size(), 2u);
  RunFrames(*front, 1);
  EXPECT_TRUE(probe->frames.back().empty());

  wheel.wheel = -2;
  front->window().PushEvent(wheel);
  RunFrames(*front, 1);
  EXPECT_NEAR(camera->fieldOfView, 56, 0.1f);

  // Without Ctrl the wheel does not zoom.
  wheel.ctrl = false;
  wheel.wheel = 3;
  front->window().PushEvent(wheel);
  RunFrames(*front, 1);
  EXPECT_NEAR(camera->fieldOfView, 56, 0.1f);
  EXPECT_TRUE(probe->frames.back().empty());
}

}  // namespace
