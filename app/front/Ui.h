#pragma once
// The UI overlay: every active canvas of the world laid out from its rect
// transforms and canvas scaler, drawn with Dear ImGui, and the pointer routed
// to the widgets' own listeners (Button::Click, Slider::SetValue), so the
// front end adds no behaviour of its own.
//
// Layout follows the widgets' data: a canvas fills the window's safe area
// (the window less the insets a notch or a home indicator take) divided by
// its scaler's factor, and that factor never lays the reference canvas out
// wider or taller than the safe area, whatever the screen's shape; a rect transform's centre sits at its anchor in the parent
// rect plus its anchored position (y up), its size is its size delta; an
// object without a rect transform takes its parent's rect. Canvases draw in
// sorting order, each tree depth first, parents below children.
//
// A press goes to the topmost element under the pointer that has a graphic
// or a control, then up the parents to the first control: a button (clicked
// when released over the same control), an input field (edited in place) or a
// slider (dragged: the value follows the pointer across its rect). An input
// field's text is edited in the part of its rect that its own labels leave
// free.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Scene.h"
#include "platform/Ui.h"

struct ImFont;
struct ImDrawList;

namespace borer::front {

/// A rectangle in window coordinates (origin top left, y down).
struct UiRect {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  float width() const { return x1 - x0; }
  float height() const { return y1 - y0; }
  platform::Vector2 centre() const { return {(x0 + x1) * 0.5f, (y0 + y1) * 0.5f}; }
  bool Contains(platform::Vector2 p) const { return p.x >= x0 && p.x < x1 && p.y >= y0 && p.y < y1; }
};

/// How far a window's edges are covered (a notch, rounded corners, the home
/// indicator), in window pixels; the UI is laid out in what they leave free.
struct UiInsets {
  float left = 0, top = 0, right = 0, bottom = 0;
};

/// Canvas units to window pixels for a canvas of reference size `reference`
/// in an area of `width` × `height`: the scaler's blend of width and height
/// (`matchWidthOrHeight`, 0 width .. 1 height, in log space), but never more
/// than lets the whole reference size fit in the area.
float CanvasScale(platform::Vector2 reference, float matchWidthOrHeight, float width, float height);

/// One object as the last frame drew it.
struct UiElement {
  platform::Ref<platform::GameObject> object;
  UiRect rect;
  /// Canvas units to window pixels.
  float scale = 1;
  /// Catches the pointer: it has a graphic (image, text) or a control.
  bool target = false;
};

class UiOverlay {
 public:
  /// Lays out and draws every active canvas of `world` for a window of
  /// `width` × `height` with `insets` kept clear, inside the current ImGui frame.
  void Draw(platform::World& world, float width, float height, ImFont* font, const UiInsets& insets = {});

  /// The primary pointer, in window coordinates.
  void PointerDown(platform::Vector2 p);
  void PointerMove(platform::Vector2 p);
  void PointerUp(platform::Vector2 p);

  /// The elements of the last frame, in draw order.
  const std::vector<UiElement>& elements() const { return elements_; }
  /// The topmost element of an object named `name` in the last frame, or null.
  const UiElement* Find(std::string_view name) const;
  const UiElement* Find(const platform::GameObject* object) const;
  /// The control a press at `p` reaches, or null.
  platform::GameObject* ControlAt(platform::Vector2 p) const;
  /// Canvas units to window pixels of the topmost canvas drawn last frame.
  float topScale() const { return topScale_; }
  /// Scales each object's drawing, its children's included, about its rect's
  /// centre (a press, a pulse); 1 draws it as laid out. Layout and input
  /// keep the rects as laid out.
  void SetDrawScale(std::function<float(const platform::GameObject*)> scale) { drawScale_ = std::move(scale); }

 private:
  void Layout(platform::GameObject* object, const UiRect& parent, float scale);
  void DrawElement(ImDrawList* list, const UiElement& e, ImFont* font) const;
  void DrawAfterChildren(ImDrawList* list, const UiElement& e) const;
  void DrawTree(ImDrawList* list, size_t& index, ImFont* font);
  void DrawInputField(size_t index, platform::InputField& field, ImFont* font) const;
  UiRect EditArea(size_t index) const;
  void DragSlider(platform::Vector2 p);

  std::vector<UiElement> elements_;
  std::vector<size_t> subtreeEnd_;  // per element: index past its last descendant
  platform::Ref<platform::GameObject> pressed_;
  platform::Ref<platform::Slider> dragging_;
  mutable platform::Ref<platform::InputField> focusField_;  // takes the keyboard shortly
  mutable int focusFrames_ = 0;
  UiRect draggingRect_;
  platform::Vector2 pointer_{-1, -1};
  bool pointerDown_ = false;
  float topScale_ = 1;
  std::function<float(const platform::GameObject*)> drawScale_;
};

}  // namespace borer::front
