#pragma once
// UI widgets as data: texts, images, buttons, sliders, rectangle sizes and
// canvas scalers. Headless they are plain data that tests drive; the window
// front end draws them and routes real clicks to the same listeners.
#include <functional>
#include <string>
#include <vector>

#include "platform/Resources.h"
#include "platform/Scene.h"

namespace platform {

/// A list of listeners. Invoking runs a snapshot, so a listener may add or
/// remove listeners safely.
template <class... Args>
class UIEvent {
 public:
  void AddListener(std::function<void(Args...)> fn) { listeners_.push_back(std::move(fn)); }
  void RemoveAllListeners() { listeners_.clear(); }
  size_t listenerCount() const { return listeners_.size(); }
  void Invoke(Args... args) const {
    auto copy = listeners_;
    for (auto& fn : copy)
      if (fn) fn(args...);
  }

 private:
  std::vector<std::function<void(Args...)>> listeners_;
};

/// Size and placement of a UI element (pixels in the canvas's reference space).
class RectTransform : public Component {
 public:
  Vector2 sizeDelta{100, 30};
  Vector2 anchoredPosition{};
  /// Anchor in the parent, 0..1 each way ((0.5, 0.5) is the centre).
  Vector2 anchor{0.5f, 0.5f};
};

/// The root of a UI tree; `sortingOrder` orders canvases when drawn.
class Canvas : public Component {
 public:
  int sortingOrder = 0;
};

class CanvasScaler : public Component {
 public:
  Vector2 referenceResolution{1080, 1920};
  /// 0 matches width, 1 height.
  float matchWidthOrHeight = 0.5f;
};

class Text : public Component {
 public:
  std::string text;
  Color color = Color::white();
  int fontSize = 32;
};

class Image : public Component {
 public:
  const Sprite* sprite = nullptr;
  Color color = Color::white();
  /// 0..1 share of the image shown (bars and fills).
  float fillAmount = 1.0f;
};

class Button : public Component {
 public:
  bool interactable = true;
  UIEvent<> onClick;
  /// A press: runs the listeners when interactable and active; else nothing.
  void Click();
};

class Slider : public Component {
 public:
  float minValue = 0;
  float maxValue = 1;
  UIEvent<float> onValueChanged;
  float value() const { return value_; }
  /// Sets the value (clamped) and runs the listeners when it changed.
  void SetValue(float v);
  void SetValueWithoutNotify(float v);

 private:
  float value_ = 0;
};

/// A text field the console reads (the developer panel's price field).
class InputField : public Component {
 public:
  std::string text;
};

}  // namespace platform
