/*
 * Turns window events into the touch list and mouse position that the engine reads. OnEvent keeps
 * real fingers and the emulated pair in two lists and sums wheel turns; Fill writes both lists
 * out, makes each delta from the movement since its previous call, and then drops the ended
 * fingers. Positions are flipped with the height that came with the latest event, so events have
 * to arrive before Fill gives useful coordinates.
 */
#include "app/front/Touches.h"

#include <algorithm>

namespace borer::front {

using platform::Vector2;
using platform::WindowEvent;

namespace {
// Window coordinates (y down) to touch pixels (y up).
Vector2 Flip(Vector2 p, float height) { return {p.x, height - p.y}; }
}  // namespace

// Lowest id unused in both lists, so a real and an emulated finger can't share one. With ids 0 and
// 2 taken it returns 1. An ended finger keeps its id until Fill has reported it.
int TouchFeed::FreeId() const {
  for (int id = 0;; ++id) {
    bool used = false;
    for (const Finger& f : fingers_) used = used || f.id == id;
    for (const Finger& f : emulated_) used = used || f.id == id;
    if (!used) return id;
  }
}

// Needs both emulated fingers in the list, which holds while rightHeld_ is set. Dragging from y
// 300 up to 250 gives a half span of 150; dragging down to 450 would give -50, so the floor of 10
// keeps the fingers from crossing.
void TouchFeed::PlaceEmulated(Vector2 pointer) {
  // Dragging up (towards smaller window y) spreads the fingers.
  float half = std::max(10.0f, kPinchHalfSpan + (pinchStart_.y - pointer.y));
  Vector2 centre = Flip(pinchStart_, height_);
  emulated_[0].position = {centre.x - half, centre.y};
  emulated_[1].position = {centre.x + half, centre.y};
}

void TouchFeed::OnEvent(const WindowEvent& e, float height) {
  height_ = height;
  switch (e.kind) {
    case WindowEvent::Kind::FingerDown: {
      Finger f;
      f.source = e.fingerId;
      f.id = FreeId();
      f.position = f.last = Flip(e.position, height);
      fingers_.push_back(f);
      break;
    }
    case WindowEvent::Kind::FingerMove:
    case WindowEvent::Kind::FingerUp:
      // The ended test matters when a source id comes back before the next Fill: the old entry is
      // still listed and must not follow the new finger.
      for (Finger& f : fingers_)
        if (f.source == e.fingerId && !f.ended) {
          // `last` stays untouched here, so several moves between two Fill calls add up to one
          // delta.
          f.position = Flip(e.position, height);
          f.ended = e.kind == WindowEvent::Kind::FingerUp;
        }
      break;
    case WindowEvent::Kind::MouseDown:
      mouse_ = e.position;
      if (e.button == 3 && !rightHeld_) {
        rightHeld_ = true;
        pinchStart_ = e.position;
        emulated_.clear();
        for (int i = 0; i < 2; ++i) {
          Finger f;
          // The first finger is already in the list when the second asks for an id, so the two
          // differ.
          f.id = FreeId();
          emulated_.push_back(f);
        }
        PlaceEmulated(e.position);
        // Without this the first delta would be the jump from the origin to the starting place.
        for (Finger& f : emulated_) f.last = f.position;
      }
      break;
    case WindowEvent::Kind::MouseMove:
      mouse_ = e.position;
      if (rightHeld_) PlaceEmulated(e.position);
      break;
    case WindowEvent::Kind::MouseUp:
      mouse_ = e.position;
      if (e.button == 3 && rightHeld_) {
        rightHeld_ = false;
        PlaceEmulated(e.position);
        for (Finger& f : emulated_) f.ended = true;
      }
      break;
    case WindowEvent::Kind::MouseWheel:
      if (e.ctrl) wheel_ += e.wheel;
      break;
    default:
      break;
  }
}

void TouchFeed::Fill(platform::Input& input) {
  input.touches.clear();
  input.mousePosition = Flip(mouse_, height_);
  auto emit = [&](std::vector<Finger>& list) {
    for (Finger& f : list) {
      input.touches.push_back({f.id, f.position, f.position - f.last});
      f.last = f.position;
    }
    list.erase(std::remove_if(list.begin(), list.end(), [](const Finger& f) { return f.ended; }), list.end());
  };
  emit(fingers_);
  emit(emulated_);
  // Real or right-button touches win over the wheel, and a turn made meanwhile is dropped below
  // rather than saved up.
  if (wheel_ != 0 && input.touches.empty()) {
    // One short pinch per turn: both fingers move `kWheelStep` per notch,
    // apart for a turn away from the user (zoom in), together towards.
    Vector2 centre = Flip(mouse_, height_);
    // One notch gives a move of 20 and a half span of 120. Ten notches the other way give -200,
    // clamped to -90, which leaves the fingers 10 from the centre.
    float move = std::clamp(wheel_ * kWheelStep, -(kPinchHalfSpan - 10), 4 * kPinchHalfSpan);
    float half = kPinchHalfSpan + move;
    // Ids 0 and 1 are free because the list is empty. These touches are not stored, so they last
    // for a single call.
    input.touches.push_back({0, {centre.x - half, centre.y}, {-move, 0}});
    input.touches.push_back({1, {centre.x + half, centre.y}, {move, 0}});
  }
  wheel_ = 0;
}

}  // namespace borer::front
