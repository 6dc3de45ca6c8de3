#pragma once
// Two-finger pinch zoom of the main camera: fingers moving together widen the
// field of view, fingers moving apart narrow it, and every frame the field of
// view is held between 45 and 60 degrees.
#include "platform/Rendering.h"
#include "platform/Scene.h"
#include "platform/Types.h"

class PinchZoom : public platform::Component {
 public:
  /// Degrees of field of view per pixel of difference between the two
  /// fingers' movements.
  float zoomModifierSpeed = 0.1f;

  static constexpr float kMinFieldOfView = 45.0f;
  static constexpr float kMaxFieldOfView = 60.0f;

  void Start() override;
  void Update() override;

 private:
  platform::Ref<platform::Camera> mainCamera;
  float touchesPrevPosDifference = 0;
  float touchesCurPosDifference = 0;
  float zoomModifier = 0;
  platform::Vector2 firstTouchPrevPos;
  platform::Vector2 secondTouchPrevPos;
};
