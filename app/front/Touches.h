#pragma once
// The engine's touches from the window: real fingers (SDL touch events) and a
// mouse emulation of a two-finger pinch, so PinchZoom works the same with
// either. Touch positions are pixels from the bottom-left corner, as the
// engine's touches count them.
//
// Emulation: hold the right button and drag up to spread two fingers apart
// (zoom in) or down to bring them together (zoom out); or turn the wheel with
// Ctrl held, each notch one short pinch.
#include <cstdint>
#include <vector>

#include "platform/Input.h"
#include "platform/Window.h"

namespace borer::front {

class TouchFeed {
 public:
  /// Half the distance between the emulated fingers when a pinch starts.
  static constexpr float kPinchHalfSpan = 100.0f;
  /// How far each emulated finger moves per wheel notch.
  static constexpr float kWheelStep = 20.0f;

  /// Takes one window event; `height` is the window's height.
  void OnEvent(const platform::WindowEvent& event, float height);
  /// Writes the current touches, each with its movement since the previous
  /// call, and the mouse position into `input`.
  void Fill(platform::Input& input);

 private:
  struct Finger {
    int64_t source = 0;
    int id = 0;
    platform::Vector2 position;
    platform::Vector2 last;
    bool ended = false;
  };
  int FreeId() const;
  void PlaceEmulated(platform::Vector2 pointer);

  std::vector<Finger> fingers_;
  std::vector<Finger> emulated_;
  bool rightHeld_ = false;
  platform::Vector2 pinchStart_;
  float wheel_ = 0;
  platform::Vector2 mouse_;
  float height_ = 0;
};

}  // namespace borer::front
