// The HUD's icons (see Icons.h).
//
// Each icon is laid out in a unit square: (0, 0) its centre, ±1 its edges,
// y down as on the screen. A Pen maps those coordinates to the window and
// keeps the colours; the painters only say which shapes go where.
#include "app/front/Icons.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <vector>

namespace borer::front {

using platform::Color;

namespace {

constexpr float kPi = 3.14159265f;

ImU32 ToU32(Color c) {
  auto byte = [](float v) { return static_cast<int>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
  return IM_COL32(byte(c.r), byte(c.g), byte(c.b), byte(c.a));
}

Color Darker(Color c, float k) { return {c.r * k, c.g * k, c.b * k, c.a}; }
Color Lighter(Color c, float k) { return {c.r + (1 - c.r) * k, c.g + (1 - c.g) * k, c.b + (1 - c.b) * k, c.a}; }
Color WithAlpha(Color c, float a) { return {c.r, c.g, c.b, c.a * a}; }

/// Unit-square drawing on one icon's square in the window.
class Pen {
 public:
  Pen(ImDrawList* list, const UiRect& r) : list_(list) {
    centre_ = ImVec2((r.x0 + r.x1) * 0.5f, (r.y0 + r.y1) * 0.5f);
    half_ = std::min(r.width(), r.height()) * 0.5f;
  }
  float half() const { return half_; }
  ImVec2 At(float x, float y) const { return ImVec2(centre_.x + x * half_, centre_.y + y * half_); }
  /// The unit point `length` along the direction `angle` (radians, clockwise from +x) from (x, y).
  static ImVec2 Polar(float x, float y, float angle, float length) {
    return ImVec2(x + std::cos(angle) * length, y + std::sin(angle) * length);
  }

  void Disc(float x, float y, float radius, Color c) const { list_->AddCircleFilled(At(x, y), radius * half_, ToU32(c), 48); }
  void Ring(float x, float y, float radius, float width, Color c) const {
    list_->AddCircle(At(x, y), radius * half_, ToU32(c), 48, width * half_);
  }
  /// A convex polygon through unit points.
  void Fill(std::initializer_list<ImVec2> unit, Color c) const {
    std::vector<ImVec2> points;
    for (const ImVec2& p : unit) points.push_back(At(p.x, p.y));
    list_->AddConvexPolyFilled(points.data(), static_cast<int>(points.size()), ToU32(c));
  }
  void Outline(std::initializer_list<ImVec2> unit, float width, Color c) const {
    std::vector<ImVec2> points;
    for (const ImVec2& p : unit) points.push_back(At(p.x, p.y));
    list_->AddPolyline(points.data(), static_cast<int>(points.size()), ToU32(c), ImDrawFlags_Closed, width * half_);
  }
  void Line(ImVec2 a, ImVec2 b, float width, Color c) const {
    list_->AddLine(At(a.x, a.y), At(b.x, b.y), ToU32(c), width * half_);
  }
  /// A band along a circle from angle `a0` to `a1`.
  void Arc(float radius, float a0, float a1, float width, Color c) const {
    list_->PathArcTo(At(0, 0), radius * half_, a0, a1, 32);
    list_->PathStroke(ToU32(c), 0, width * half_);
  }
  /// A star of `points` tips between radii `inner` and `outer`, tip up.
  void Star(float x, float y, int points, float outer, float inner, Color c) const {
    for (int i = 0; i < points; ++i) {
      const float tip = -kPi / 2 + 2 * kPi * static_cast<float>(i) / static_cast<float>(points);
      const float step = kPi / static_cast<float>(points);
      Fill({ImVec2(x, y), Polar(x, y, tip - step, inner), Polar(x, y, tip, outer), Polar(x, y, tip + step, inner)}, c);
    }
  }

 private:
  ImDrawList* list_;
  ImVec2 centre_;
  float half_ = 0;
};

// Every icon sits on a soft shadow a little below it, like the buttons' lips.
const Color kShadow{0, 0, 0, 0.22f};

void Coin(const Pen& pen, Color c) {
  pen.Disc(0, 0.07f, 0.92f, kShadow);
  pen.Disc(0, 0, 0.92f, Darker(c, 0.72f));
  pen.Disc(0, 0, 0.78f, c);
  pen.Ring(0, 0, 0.6f, 0.07f, Darker(c, 0.8f));
  pen.Star(0, 0.02f, 5, 0.4f, 0.17f, Darker(c, 0.82f));
  pen.Disc(-0.4f, -0.42f, 0.13f, WithAlpha(Lighter(c, 0.85f), 0.85f));
}

void SpeedGauge(const Pen& pen, Color c) {
  pen.Disc(0, 0.07f, 0.92f, kShadow);
  pen.Disc(0, 0, 0.92f, Darker(c, 0.62f));
  pen.Disc(0, 0, 0.78f, Color{0.97f, 0.98f, 1.0f, c.a});
  // The scale runs over the top half, from slow on the left to a red end.
  const float from = kPi * 0.92f, to = kPi * 2.08f, red = kPi * 1.8f;
  pen.Arc(0.58f, from, red, 0.17f, c);
  pen.Arc(0.58f, red, to, 0.17f, Color{0.93f, 0.26f, 0.22f, c.a});
  for (int i = 0; i <= 4; ++i) {
    const float a = from + (to - from) * static_cast<float>(i) / 4;
    pen.Line(Pen::Polar(0, 0, a, 0.34f), Pen::Polar(0, 0, a, 0.45f), 0.06f, Darker(c, 0.5f));
  }
  // The needle points high up the scale.
  const Color needle{0.16f, 0.16f, 0.22f, c.a};
  const float at = kPi * 1.72f;
  const ImVec2 tip = Pen::Polar(0, 0, at, 0.66f);
  const ImVec2 left = Pen::Polar(0, 0, at - kPi / 2, 0.09f), right = Pen::Polar(0, 0, at + kPi / 2, 0.09f);
  pen.Fill({left, tip, right}, needle);
  pen.Disc(0, 0, 0.15f, needle);
  pen.Disc(0, 0.42f, 0.1f, Darker(c, 0.75f));
}

void Gem(const Pen& pen, Color c) {
  // The outline: a flat table on top, the girdle at its widest, the culet below.
  const ImVec2 tl(-0.42f, -0.62f), tr(0.42f, -0.62f), gl(-0.88f, -0.2f), gr(0.88f, -0.2f), culet(0, 0.8f);
  const ImVec2 ml(-0.3f, -0.2f), mr(0.3f, -0.2f);
  pen.Fill({{tl.x, tl.y + 0.08f}, {tr.x, tr.y + 0.08f}, {gr.x, gr.y + 0.08f}, {culet.x, culet.y + 0.08f},
            {gl.x, gl.y + 0.08f}},
           kShadow);
  // Crown: the table's facet and the two sloping ones beside it.
  pen.Fill({tl, tr, mr, ml}, Lighter(c, 0.45f));
  pen.Fill({gl, tl, ml}, Lighter(c, 0.2f));
  pen.Fill({tr, gr, mr}, Darker(c, 0.85f));
  // Pavilion: three facets meeting at the culet, lit from the left.
  pen.Fill({gl, ml, culet}, Darker(c, 0.9f));
  pen.Fill({ml, mr, culet}, c);
  pen.Fill({mr, gr, culet}, Darker(c, 0.68f));
  pen.Outline({tl, tr, gr, culet, gl}, 0.06f, Darker(c, 0.5f));
  pen.Line(gl, gr, 0.035f, Darker(c, 0.55f));
  pen.Star(-0.3f, -0.42f, 4, 0.2f, 0.05f, Color{1, 1, 1, 0.9f * c.a});
}

void Drill(const Pen& pen, Color c) {
  // Laid along an axis from the upper right to the tip at the lower left:
  // u runs along it, v across it, both in unit-square lengths.
  const float axis = kPi * 0.75f;  // towards the lower left
  const ImVec2 back(0.68f, -0.68f);
  auto at = [&](float u, float v) {
    const float ca = std::cos(axis), sa = std::sin(axis);
    return ImVec2(back.x + u * ca - v * sa, back.y + u * sa + v * ca);
  };
  const Color steel{0.62f, 0.65f, 0.7f, c.a};
  const float bodyEnd = 0.55f, tipEnd = 1.9f, width = 0.36f;
  auto shifted = [](ImVec2 p) { return ImVec2(p.x, p.y + 0.08f); };
  pen.Fill({shifted(at(0, -width)), shifted(at(bodyEnd, -width)), shifted(at(tipEnd, 0)), shifted(at(bodyEnd, width)),
            shifted(at(0, width))},
           kShadow);
  // The steel body with its two collars.
  pen.Fill({at(0, -width), at(bodyEnd, -width), at(bodyEnd, width), at(0, width)}, steel);
  pen.Fill({at(0, -width), at(bodyEnd, -width), at(bodyEnd, -width * 0.35f), at(0, -width * 0.35f)},
           Lighter(steel, 0.35f));
  for (float u : {0.15f, 0.4f}) pen.Line(at(u, -width), at(u, width), 0.06f, Darker(steel, 0.6f));
  // The conical bit, and the spiral flutes wound round it.
  pen.Fill({at(bodyEnd, -width), at(tipEnd, 0), at(bodyEnd, width)}, c);
  auto edge = [&](float u, float side) {
    const float w = width * (tipEnd - u) / (tipEnd - bodyEnd);
    return at(u, side * w);
  };
  for (float u = bodyEnd + 0.05f; u < tipEnd - 0.25f; u += 0.36f)
    pen.Fill({edge(u, 1), edge(u + 0.18f, -1), edge(u + 0.34f, -1), edge(u + 0.16f, 1)}, Darker(c, 0.68f));
  pen.Outline({at(bodyEnd, -width), at(tipEnd, 0), at(bodyEnd, width)}, 0.045f, Darker(c, 0.5f));
}

}  // namespace

void DrawAppIcon(ImDrawList* list, const UiRect& r) {
  list->AddRectFilled(ImVec2(r.x0, r.y0), ImVec2(r.x1, r.y1), ToU32(kAppIconBackground));
  const Pen pen(list, r);
  if (pen.half() < 1) return;
  // The tunnel face: rings of rock darkening towards the middle.
  const Color rock{0.55f, 0.42f, 0.3f, 1};
  pen.Disc(0, 0, 0.78f, Darker(rock, 0.8f));
  pen.Disc(0, 0, 0.66f, rock);
  pen.Ring(0, 0, 0.5f, 0.05f, Darker(rock, 0.72f));
  pen.Disc(0, 0, 0.36f, Darker(rock, 0.62f));
  // The drill boring in from the upper right, and a coin it brought out.
  const float drill = 0.52f * pen.half(), coin = 0.2f * pen.half();
  const ImVec2 dc = pen.At(0.06f, -0.04f), cc = pen.At(0.34f, 0.34f);
  DrawIcon(list, "Extraction", {dc.x - drill, dc.y - drill, dc.x + drill, dc.y + drill}, Color{0.95f, 0.45f, 0.3f, 1});
  DrawIcon(list, "Coin", {cc.x - coin, cc.y - coin, cc.x + coin, cc.y + coin}, Color{1.0f, 0.84f, 0.0f, 1});
}

bool DrawIcon(ImDrawList* list, std::string_view sprite, const UiRect& r, Color color) {
  void (*paint)(const Pen&, Color) = nullptr;
  if (sprite == "Coin") paint = Coin;
  else if (sprite == "Speed") paint = SpeedGauge;
  else if (sprite == "Refine") paint = Gem;
  else if (sprite == "Extraction") paint = Drill;
  if (!paint) return false;
  const Pen pen(list, r);
  if (pen.half() < 1 || color.a <= 0) return true;  // an icon, too small or clear to show
  paint(pen, color);
  return true;
}

}  // namespace borer::front
