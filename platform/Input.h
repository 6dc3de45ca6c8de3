#pragma once
// Touch input: the current touches with their position and the change since
// the previous frame, in pixels. The front end fills it from real touch events
// (or a mouse emulation of a pinch); tests set it directly.
#include <vector>

#include "platform/Scene.h"

namespace platform {

struct Touch {
  int fingerId = 0;
  Vector2 position;
  Vector2 deltaPosition;
};

class Input {
 public:
  std::vector<Touch> touches;
  /// Mouse position in pixels (front end only).
  Vector2 mousePosition;

  int touchCount() const { return static_cast<int>(touches.size()); }
  /// Touch by index; a zero touch when out of range.
  Touch GetTouch(int index) const {
    if (index < 0 || index >= touchCount()) return {};
    return touches[static_cast<size_t>(index)];
  }

  /// The current world's input.
  static Input& Current() { return World::Current().input(); }
};

}  // namespace platform
