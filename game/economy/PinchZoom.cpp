/*
 * Rebuilds the previous frame's finger distance by taking each touch's last movement off its
 * position, then compares it with the current distance to choose the zoom's direction.
 */
#include "game/economy/PinchZoom.h"

#include "platform/Input.h"

using namespace platform;

void PinchZoom::Start() { mainCamera = Camera::main(); }

void PinchZoom::Update() {
  if (!mainCamera) return;
  const Input& input = world().input();
  if (input.touchCount() == 2) {
    const Touch first = input.GetTouch(0);
    const Touch second = input.GetTouch(1);
    firstTouchPrevPos = first.position - first.deltaPosition;
    secondTouchPrevPos = second.position - second.deltaPosition;
    touchesPrevPosDifference = (firstTouchPrevPos - secondTouchPrevPos).magnitude();
    touchesCurPosDifference = (first.position - second.position).magnitude();
    // The size comes from the relative movement: fingers moving 10 pixels each in opposite
    // directions give 20 × 0.1 = 2 degrees. At an unchanged distance neither line below applies
    // it.
    zoomModifier = (first.deltaPosition - second.deltaPosition).magnitude() * zoomModifierSpeed;
    if (touchesPrevPosDifference > touchesCurPosDifference) mainCamera->fieldOfView += zoomModifier;
    if (touchesPrevPosDifference < touchesCurPosDifference) mainCamera->fieldOfView -= zoomModifier;
  }
  mainCamera->fieldOfView = Mathf::Clamp(mainCamera->fieldOfView, kMinFieldOfView, kMaxFieldOfView);
}
