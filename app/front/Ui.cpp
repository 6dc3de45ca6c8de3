// The UI overlay (see Ui.h).
//
// Index
//   colours and shapes   tinting, rounding, the candy-button look
//   text                 word wrap, shrink to fit, centred lines
//   Draw / Layout        canvases in order, rects from rect transforms
//   DrawElement          images, buttons, sliders, texts, input fields
//   pointer              hit testing, clicks, slider drags
#include "app/front/Ui.h"

#include <imgui.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "app/front/Icons.h"

namespace borer::front {

using platform::Button;
using platform::Color;
using platform::GameObject;
using platform::Image;
using platform::InputField;
using platform::RectTransform;
using platform::Slider;
using platform::Text;
using platform::Vector2;

namespace {

// ---- colours and shapes ----------------------------------------------------------------

ImU32 ToU32(Color c, float alphaScale = 1.0f) {
  // Clamping comes before rounding, so tints that brighten a channel past 1 stop at 255 and do not
  // wrap into the neighbouring byte. A channel of 0.5 gives 127.5, which rounds to 128.
  auto byte = [](float v) { return static_cast<int>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
  return IM_COL32(byte(c.r), byte(c.g), byte(c.b), byte(c.a * alphaScale));
}

// Alpha is left alone, so a darkened lip or a brightened face stays as see-through as the colour
// it came from.
Color Scaled(Color c, float k) { return {c.r * k, c.g * k, c.b * k, c.a}; }

// Moves each channel 65% of the way to the colour's luma, then darkens the result by a quarter.
// Pure red has luma 0.3, so its red becomes (1 - 0.455) * 0.75 = 0.41 and its green and blue 0.15.
Color Greyed(Color c) {
  float luma = 0.3f * c.r + 0.59f * c.g + 0.11f * c.b;
  auto mix = [&](float v) { return (v + (luma - v) * 0.65f) * 0.75f; };
  return {mix(c.r), mix(c.g), mix(c.b), c.a};
}

// The radius is 24% of the shorter side, up to a cap that grows with the canvas scale. At scale 1
// a 200 x 50 button gets 12, while a 400 x 400 panel would get 96 and is held to 36.
float Rounding(const UiRect& r, float scale) {
  return std::min(std::min(r.width(), r.height()) * 0.24f, 36.0f * std::max(scale, 0.3f));
}

// Gives null both for a missing component and for a disabled one, so callers need a single test.
template <class T>
T* Enabled(const GameObject* g) {
  T* c = g->GetComponent<T>();
  return c && c->enabled() ? c : nullptr;
}

// ---- text -------------------------------------------------------------------------------

struct Line {
  // Both pointers point into the string given to WrapLines, so that string must stay alive and
  // unchanged while the lines are in use.
  const char* begin;
  const char* end;
  float width;
};

std::vector<Line> WrapLines(const ImFont* font, float size, const std::string& text, float wrapWidth) {
  std::vector<Line> lines;
  const char* s = text.c_str();
  const char* end = s + text.size();
  // ImGui's wrap function takes a factor relative to the font's own size, while CalcTextSizeA
  // below takes the size in pixels.
  const float fontScale = size / font->FontSize;
  while (s < end) {
    // Wrapping looks no further than the next newline, so a hard break ends a line even when more
    // text would fit. For a blank line `s` equals `nl`; the step below then moves past the newline
    // and still adds a line, which keeps the gap.
    const char* nl = std::find(s, end, '\n');
    const char* cut = font->CalcWordWrapPositionA(fontScale, s, nl, std::max(wrapWidth, 1.0f));
    if (cut == s) cut = s + 1;  // one glyph wider than the rect: take it anyway
    const char* lineEnd = cut;
    while (lineEnd > s && lineEnd[-1] == ' ') --lineEnd;
    // The width is measured without the trailing spaces, as they would push a centred line to the
    // left.
    lines.push_back({s, lineEnd, font->CalcTextSizeA(size, FLT_MAX, 0, s, lineEnd).x});
    s = cut;
    if (s == nl && s < end) ++s;  // the newline itself
    else
      while (s < nl && *s == ' ') ++s;
  }
  return lines;
}

// Centred lines in `r`, shrunk until they fit (texts never spill out of their rect).
void DrawText(ImDrawList* list, ImFont* font, const UiRect& r, const std::string& text, float size, Color color) {
  if (text.empty() || color.a <= 0 || size <= 0) return;
  std::vector<Line> lines;
  // Each try wraps again, because smaller glyphs can fit more words on a line and so need fewer
  // lines. A size of 40 goes to 35.2, then to about 31. At 7 pixels or less the current wrap is
  // accepted whether it fits or not.
  for (int attempt = 0; attempt < 14; ++attempt) {
    lines = WrapLines(font, size, text, r.width());
    float widest = 0;
    for (const Line& l : lines) widest = std::max(widest, l.width);
    float height = size * static_cast<float>(lines.size());
    if ((height <= r.height() * 1.1f + 1 && widest <= r.width() + 1) || size <= 7) break;
    size *= 0.88f;
  }
  const float total = size * static_cast<float>(lines.size());
  float y = r.centre().y - total * 0.5f;
  // Light text gets a soft dark edge so it reads over the scene.
  const float luma = 0.3f * color.r + 0.59f * color.g + 0.11f * color.b;
  const float edge = std::max(1.0f, size * 0.06f);
  for (const Line& l : lines) {
    // Whole-pixel positions keep the glyphs sharp. Each line is centred by its own width, the
    // block by its total height.
    ImVec2 at(std::round(r.centre().x - l.width * 0.5f), std::round(y));
    if (luma > 0.6f)
      list->AddText(font, size, ImVec2(at.x, at.y + edge), ToU32(Color{0.1f, 0.08f, 0.15f, color.a}, 0.45f), l.begin,
                    l.end);
    list->AddText(font, size, at, ToU32(color), l.begin, l.end);
    y += size;
  }
}

}  // namespace

// ---- Draw / Layout ------------------------------------------------------------------------

float CanvasScale(Vector2 reference, float matchWidthOrHeight, float width, float height) {
  // Written as a negated test so that a NaN is caught along with zero and negative sizes; all of
  // them give a scale of 1.
  if (!(reference.x > 0 && reference.y > 0 && width > 0 && height > 0)) return 1;
  // Scale with the screen, matching width, height or a blend of both in log space...
  const float logW = std::log2(width / reference.x), logH = std::log2(height / reference.y);
  const float match = std::clamp(matchWidthOrHeight, 0.0f, 1.0f);
  // Blending logarithms treats halving and doubling as equal steps. With ratios of 0.5 across and
  // 2 down and a match of 0.5, the logs -1 and 1 blend to 0, a factor of 1; the minimum below then
  // returns 0.5.
  const float blended = std::exp2(logW + (logH - logW) * match);
  // ...but a screen narrower (or shorter) than the reference's shape gets the
  // factor that fits the reference across it, so nothing laid out for the
  // reference falls off its edges.
  return std::min({blended, width / reference.x, height / reference.y});
}

// Lays out every canvas before painting any, because painting already asks ControlAt what lies
// under the pointer and that needs the complete element list. The pointer methods and lookups work
// on the list left by the latest call.
void UiOverlay::Draw(platform::World& world, float width, float height, ImFont* font, const UiInsets& insets) {
  // The two vectors run in parallel: entry i of one belongs to entry i of the other.
  elements_.clear();
  subtreeEnd_.clear();

  struct Root {
    GameObject* object;
    int order;
  };
  std::vector<Root> roots;
  for (GameObject* g : world.Objects()) {
    auto* canvas = Enabled<platform::Canvas>(g);
    if (!canvas || !g->activeInHierarchy()) continue;
    // A canvas below another canvas is reached when Layout walks its ancestor's tree; listing it
    // here as well would add its elements twice.
    bool nested = false;
    for (platform::Transform* p = g->transform().parent(); p && !nested; p = p->parent())
      nested = p->gameObject()->GetComponent<platform::Canvas>() != nullptr;
    if (!nested) roots.push_back({g, canvas->sortingOrder});
  }
  // Lower orders come first and so end up underneath. The stable sort leaves canvases of equal
  // order in the order the world lists them.
  std::stable_sort(roots.begin(), roots.end(), [](const Root& a, const Root& b) { return a.order < b.order; });

  // The safe area, never less than a pixel across whatever the insets say.
  UiRect safe{std::max(0.0f, insets.left), std::max(0.0f, insets.top), width - std::max(0.0f, insets.right),
              height - std::max(0.0f, insets.bottom)};
  // Insets of 60 on both sides of a 100 pixel width would give a width of -20; the full 0 to 100
  // is used then. Height is treated the same way.
  if (safe.width() < 1) safe.x0 = 0, safe.x1 = width;
  if (safe.height() < 1) safe.y0 = 0, safe.y1 = height;
  topScale_ = 1;
  for (const Root& root : roots) {
    float scale = 1;
    if (auto* scaler = Enabled<platform::CanvasScaler>(root.object))
      scale = CanvasScale(scaler->referenceResolution, scaler->matchWidthOrHeight, safe.width(), safe.height());
    // Overwritten for each root, so it ends as the scale of the canvas with the highest order, or
    // stays 1 when there are no canvases.
    topScale_ = scale;
    Layout(root.object, safe, scale);
  }

  ImDrawList* list = ImGui::GetBackgroundDrawList();
  // DrawTree takes the index by reference and moves it past a whole subtree, so each turn of this
  // loop paints one root.
  size_t index = 0;
  while (index < elements_.size()) DrawTree(list, index, font);

  // Input fields come after all the trees because each opens an ImGui window of its own, and ImGui
  // shows windows above the background list used so far.
  for (size_t i = 0; i < elements_.size(); ++i) {
    GameObject* g = elements_[i].object.get();
    if (!g) continue;
    if (auto* field = Enabled<InputField>(g)) DrawInputField(i, *field, font);
  }
}

// Adds the object before its children and the children in order. That makes the list the paint
// order, its reverse the hit-test order, and each subtree one unbroken range. An inactive object
// drops out together with everything below it.
void UiOverlay::Layout(GameObject* object, const UiRect& parent, float scale) {
  if (!object->alive() || !object->activeSelf()) return;
  UiRect rect = parent;
  // An object without a RectTransform, or without a parent, fills the rect it was given; a root
  // canvas thus covers the safe area.
  if (auto* rt = object->GetComponent<RectTransform>(); rt && object->transform().parent()) {
    Vector2 size = rt->sizeDelta * scale;
    float cx = parent.x0 + rt->anchor.x * parent.width() + rt->anchoredPosition.x * scale;
    // Anchors and positions count upwards from the bottom, screen pixels downwards from the top.
    // In a parent from 0 to 100, an anchor of 1 with position -10 at scale 2 gives 100 - 100 + 20
    // = 20. The rect is then centred on that point.
    float cy = parent.y1 - rt->anchor.y * parent.height() - rt->anchoredPosition.y * scale;
    rect = {cx - size.x * 0.5f, cy - size.y * 0.5f, cx + size.x * 0.5f, cy + size.y * 0.5f};
  }
  UiElement e;
  e.object = object;
  e.rect = rect;
  e.scale = scale;
  // Plain containers are not targets, so a press on their empty area goes through to whatever is
  // painted below them.
  e.target = Enabled<Image>(object) || Enabled<Text>(object) || Enabled<Button>(object) ||
             Enabled<Slider>(object) || Enabled<InputField>(object);
  // An index is kept, not a reference, because the recursion below grows the vectors and may move
  // their storage. The end stays 0 until the children have been added.
  size_t at = elements_.size();
  elements_.push_back(e);
  subtreeEnd_.push_back(0);
  for (platform::Transform* child : object->transform().children()) Layout(child->gameObject(), rect, scale);
  subtreeEnd_[at] = elements_.size();
}

// Paints an element, its subtree and then its top layer, and scales the vertices all of these
// added about the element's centre. Scales of nested elements multiply, as the children have
// already been scaled by then. The stored rects do not change, so hit testing keeps the unscaled
// size.
void UiOverlay::DrawTree(ImDrawList* list, size_t& index, ImFont* font) {
  const size_t self = index++;
  const int firstVertex = list->VtxBuffer.Size;
  DrawElement(list, elements_[self], font);
  while (index < subtreeEnd_[self]) DrawTree(list, index, font);
  DrawAfterChildren(list, elements_[self]);
  const float scale = drawScale_ ? drawScale_(elements_[self].object.get()) : 1.0f;
  if (scale != 1.0f) {
    const Vector2 c = elements_[self].rect.centre();
    for (int i = firstVertex; i < list->VtxBuffer.Size; ++i) {
      ImVec2& p = list->VtxBuffer[i].pos;
      p = ImVec2(c.x + (p.x - c.x) * scale, c.y + (p.y - c.y) * scale);
    }
  }
}

// ---- DrawElement -------------------------------------------------------------------------

void UiOverlay::DrawElement(ImDrawList* list, const UiElement& e, ImFont* font) const {
  GameObject* g = e.object.get();
  if (!g) return;
  const UiRect& r = e.rect;
  const float round = Rounding(r, e.scale);
  auto* button = Enabled<Button>(g);
  // The ControlAt test keeps a button from lighting up under something that covers it. A negative
  // pointer x means no hover at all.
  const bool hovered = button && pointer_.x >= 0 && r.Contains(pointer_) && ControlAt(pointer_) == g;
  // Moving off a held button ends its pressed look, in step with PointerUp, which clicks only when
  // released over the same control.
  const bool pressed = button && hovered && pointerDown_ && pressed_.get() == g;

  auto* slider = Enabled<Slider>(g);
  if (slider && !g->GetComponent<Image>()) {
    // A switch-like track; the fill shows the value, the knob comes after the children.
    float t = slider->maxValue > slider->minValue
                  ? (slider->value() - slider->minValue) / (slider->maxValue - slider->minValue)
                  : 0.0f;
    float radius = r.height() * 0.5f;
    list->AddRectFilled(ImVec2(r.x0, r.y0 + 2), ImVec2(r.x1, r.y1 + 2), IM_COL32(0, 0, 0, 40), radius);
    list->AddRectFilled(ImVec2(r.x0, r.y0), ImVec2(r.x1, r.y1), IM_COL32(205, 208, 218, 255), radius);
    if (t > 0) {
      // Clipping a full-length bar keeps its rounded left end at any value. On a 100 x 20 track at
      // half value the clip ends at 20 + 80 * 0.5 = 60, one radius past the knob's centre at 50.
      list->PushClipRect(ImVec2(r.x0, r.y0), ImVec2(r.x0 + radius * 2 + (r.width() - radius * 2) * t, r.y1), true);
      list->AddRectFilled(ImVec2(r.x0, r.y0), ImVec2(r.x1, r.y1), IM_COL32(80, 190, 110, 255), radius);
      list->PopClipRect();
    }
  }

  if (auto* image = Enabled<Image>(g)) {
    Color c = image->color;
    if (image->sprite) c = {c.r * image->sprite->color.r, c.g * image->sprite->color.g,
                            c.b * image->sprite->color.b, c.a * image->sprite->color.a};
    const float fill = std::clamp(image->fillAmount, 0.0f, 1.0f);
    // A sprite with an icon of its own shows the icon (a filled bar never does).
    const bool icon = !button && fill >= 1 && image->sprite && DrawIcon(list, image->sprite->name, r, c);
    if (!icon && c.a > 0 && fill > 0) {
      UiRect face = r;
      if (button) {
        if (!button->interactable) c = Greyed(c);
        else if (pressed) c = Scaled(c, 0.86f);
        else if (hovered) c = Scaled(c, 1.07f);
        // Candy button: a darker lip below the face; pressing pushes the face onto it.
        const float lip = std::max(2.0f, r.height() * 0.07f);
        // A 100 pixel high button has a lip of 7, so this shadow sits 11.2 lower than the face and
        // shows below the lip.
        list->AddRectFilled(ImVec2(r.x0, r.y0 + lip * 1.6f), ImVec2(r.x1, r.y1 + lip * 1.6f),
                            ToU32(Color{0, 0, 0, c.a}, 0.16f), round);
        list->AddRectFilled(ImVec2(r.x0, r.y0 + lip), ImVec2(r.x1, r.y1 + lip), ToU32(Scaled(c, 0.68f)), round);
        // The pressed face moves down by exactly one lip and so covers the lip completely.
        if (pressed) face = {r.x0, r.y0 + lip, r.x1, r.y1 + lip};
      } else if (r.width() * r.height() > 40000.0f * e.scale * e.scale) {
        // Panels float a little above what is behind them.
        list->AddRectFilled(ImVec2(r.x0, r.y0 + 6 * e.scale), ImVec2(r.x1, r.y1 + 10 * e.scale),
                            ToU32(Color{0, 0, 0, c.a}, 0.18f), round);
      }
      // A partial fill cuts the face and does not squeeze it, so the corners keep their shape: a
      // 200 pixel bar filled to 0.25 shows its left 50 pixels.
      list->PushClipRect(ImVec2(face.x0, face.y0 - 1), ImVec2(face.x0 + face.width() * fill, face.y1 + 1), true);
      list->AddRectFilled(ImVec2(face.x0, face.y0), ImVec2(face.x1, face.y1), ToU32(c), round);
      if (button) {
        // A soft shine on the upper half.
        list->AddRectFilled(ImVec2(face.x0 + 2, face.y0 + 2), ImVec2(face.x1 - 2, face.y0 + face.height() * 0.45f),
                            IM_COL32(255, 255, 255, 34), round, ImDrawFlags_RoundCornersTop);
      }
      list->PopClipRect();
    }
  }

  if (auto* text = Enabled<Text>(g)) {
    UiRect where = r;
    if (pressed) {
      // Uses the same lip as the face above, so text on the button's own object moves down
      // together with it.
      const float lip = std::max(2.0f, r.height() * 0.07f);
      where = {r.x0, r.y0 + lip, r.x1, r.y1 + lip};
    }
    DrawText(list, font, where, text->text, static_cast<float>(text->fontSize) * e.scale, text->color);
  }
}

// Paints the knob over the slider's children, such as a caption lying on the track. Sliders with
// an Image are left out here as they are for the track.
void UiOverlay::DrawAfterChildren(ImDrawList* list, const UiElement& e) const {
  GameObject* g = e.object.get();
  if (!g) return;
  auto* slider = Enabled<Slider>(g);
  if (!slider || g->GetComponent<Image>()) return;
  const UiRect& r = e.rect;
  float t = slider->maxValue > slider->minValue
                ? std::clamp((slider->value() - slider->minValue) / (slider->maxValue - slider->minValue), 0.0f, 1.0f)
                : 0.0f;
  float radius = r.height() * 0.5f;
  float knob = radius * 0.82f;
  // The centre stays one radius away from both ends, so the knob never leaves the track.
  // DragSlider reverses this mapping; change the two together.
  ImVec2 centre(r.x0 + radius + (r.width() - 2 * radius) * t, r.centre().y);
  list->AddCircleFilled(ImVec2(centre.x, centre.y + 2), knob, IM_COL32(0, 0, 0, 50));
  list->AddCircleFilled(centre, knob, IM_COL32(255, 255, 255, 255));
}

UiRect UiOverlay::EditArea(size_t index) const {
  // The editable text takes the widest stretch of the field that its own
  // labels leave free (a caption on the left leaves the right side).
  const UiRect& r = elements_[index].rect;
  // Holds the left and right edges of each label, cut to the field. Sorting by left edge lets one
  // sweep find the gaps.
  std::vector<std::pair<float, float>> taken;
  for (size_t i = index + 1; i < subtreeEnd_[index]; ++i) {
    GameObject* g = elements_[i].object.get();
    if (g && Enabled<Text>(g) && !Enabled<Text>(g)->text.empty())
      taken.push_back({std::max(r.x0, elements_[i].rect.x0), std::min(r.x1, elements_[i].rect.x1)});
  }
  std::sort(taken.begin(), taken.end());
  float best0 = r.x0, best1 = r.x0, from = r.x0;
  auto consider = [&](float a, float b) {
    if (b - a > best1 - best0) best0 = a, best1 = b;
  };
  // In a field from 0 to 300 with labels at 0 to 100 and 80 to 120, `from` goes to 100, then 120,
  // and the last check finds 120 to 300. Taking the maximum keeps a short label inside a longer
  // one from moving `from` back.
  for (const auto& [a, b] : taken) {
    consider(from, a);
    from = std::max(from, b);
  }
  consider(from, r.x1);
  // If labels cover the whole field, the inset makes the width negative, and DrawInputField then
  // draws nothing.
  const float inset = std::min(r.height() * 0.14f, 8.0f);
  return {best0 + inset, r.y0 + inset, best1 - inset, r.y1 - inset};
}

void UiOverlay::DrawInputField(size_t index, InputField& field, ImFont* font) const {
  const UiElement& e = elements_[index];
  GameObject* g = e.object.get();
  // Covered by something drawn later: leave it to the cover.
  if (ControlAt(e.rect.centre()) != g) return;
  const UiRect r = EditArea(index);
  if (r.width() < 8 || r.height() < 6) return;
  ImDrawList* list = ImGui::GetBackgroundDrawList();
  const float round = std::min(r.height() * 0.3f, 10.0f);
  list->AddRectFilled(ImVec2(r.x0, r.y0), ImVec2(r.x1, r.y1), IM_COL32(255, 255, 255, 235), round);
  list->AddRect(ImVec2(r.x0, r.y0), ImVec2(r.x1, r.y1), IM_COL32(150, 155, 170, 255), round, 0,
                std::max(1.0f, 2 * e.scale));

  const float size = std::max(8.0f, r.height() * 0.62f);
  ImGui::SetNextWindowPos(ImVec2(r.x0, r.y0));
  ImGui::SetNextWindowSize(ImVec2(r.width(), r.height()));
  // Centres the text line: a 50 pixel high area has text of 31, so the padding is 9.5 less the 2
  // that the frame padding adds.
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(round, std::max(0.0f, (r.height() - size) * 0.5f - 2)));
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(0, 2));
  // Without this ImGui would enlarge a small field's window to its default minimum size.
  ImGui::PushStyleVar(ImGuiStyleVar_WindowMinSize, ImVec2(1, 1));
  ImGui::PushStyleColor(ImGuiCol_FrameBg, IM_COL32(0, 0, 0, 0));
  ImGui::PushStyleColor(ImGuiCol_FrameBgHovered, IM_COL32(0, 0, 0, 0));
  ImGui::PushStyleColor(ImGuiCol_FrameBgActive, IM_COL32(0, 0, 0, 0));
  ImGui::PushStyleColor(ImGuiCol_Text, IM_COL32(40, 40, 55, 255));
  // The object's address makes the window name unique and the same from frame to frame, so ImGui
  // keeps each field's cursor and focus apart.
  std::string id = "##field" + std::to_string(reinterpret_cast<uintptr_t>(g));
  const ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground |
                                 ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoMove |
                                 ImGuiWindowFlags_NoBringToFrontOnFocus;
  if (ImGui::Begin(id.c_str(), nullptr, flags)) {
    ImGui::PushFont(font);
    ImGui::SetWindowFontScale(size / font->FontSize);
    ImGui::SetNextItemWidth(-1);
    // PointerDown sets the counter to 0, so the first draw after a press makes it 1 and the second
    // takes the focus.
    if (focusField_.get() == &field && ++focusFrames_ >= 2) {
      // A frame after the press, once ImGui has dealt with the click itself.
      ImGui::SetWindowFocus();
      // Applies to the next widget submitted, so it must stay ahead of InputText.
      ImGui::SetKeyboardFocusHere();
      focusField_.reset();
    }
    ImGui::InputText("##text", &field.text);
    ImGui::PopFont();
  }
  // ImGui requires End even when Begin returned false. The pops below must match the four colours
  // and three variables pushed above.
  ImGui::End();
  ImGui::PopStyleColor(4);
  ImGui::PopStyleVar(3);
}

// ---- lookups -----------------------------------------------------------------------------

const UiElement* UiOverlay::Find(std::string_view name) const {
  // Searches from the back, so among equal names the one painted last wins. The returned pointer
  // is good only until the next Draw clears the list.
  for (auto it = elements_.rbegin(); it != elements_.rend(); ++it)
    if (GameObject* g = it->object.get(); g && g->name == name) return &*it;
  return nullptr;
}

const UiElement* UiOverlay::Find(const GameObject* object) const {
  for (auto it = elements_.rbegin(); it != elements_.rend(); ++it)
    if (it->object.get() == object && object) return &*it;
  return nullptr;
}

// Finds the control that a press at `p` would go to, or null. A disabled control is passed over on
// the way up, but a button that is merely not interactable is still returned and so takes the
// press.
GameObject* UiOverlay::ControlAt(Vector2 p) const {
  for (auto it = elements_.rbegin(); it != elements_.rend(); ++it) {
    GameObject* g = it->object.get();
    if (!g || !it->target || !it->rect.Contains(p)) continue;
    // The topmost graphic decides; its nearest control up the tree takes the press.
    for (platform::Transform* t = &g->transform(); t; t = t->parent()) {
      GameObject* o = t->gameObject();
      if (Enabled<Button>(o) || Enabled<InputField>(o) || Enabled<Slider>(o)) return o;
      if (o->GetComponent<platform::Canvas>()) break;
    }
    // A graphic with no control above it blocks the press; it does not fall through to controls
    // painted below.
    return nullptr;
  }
  return nullptr;
}

// ---- pointer -----------------------------------------------------------------------------

void UiOverlay::PointerDown(Vector2 p) {
  pointer_ = p;
  pointerDown_ = true;
  GameObject* control = ControlAt(p);
  // Remembered for any kind of control, since PointerUp compares it with what lies under the
  // release.
  pressed_ = control;
  dragging_.reset();
  if (auto* field = control ? Enabled<InputField>(control) : nullptr) {
    // A press anywhere on the field puts the keyboard there, labels included.
    focusField_ = field;
    focusFrames_ = 0;
    return;
  }
  if (!control || Enabled<Button>(control)) return;
  if (auto* slider = Enabled<Slider>(control)) {
    if (const UiElement* e = Find(control)) {
      dragging_ = slider;
      // The rect is kept for the whole drag, so the drag does not depend on later layouts. It must
      // be set before DragSlider reads it, which moves the knob to the press at once.
      draggingRect_ = e->rect;
      DragSlider(p);
    }
  }
}

void UiOverlay::PointerMove(Vector2 p) {
  pointer_ = p;
  // The drag goes on when the pointer leaves the slider, as only the stored rect and the position
  // count.
  if (pointerDown_ && dragging_) DragSlider(p);
}

void UiOverlay::PointerUp(Vector2 p) {
  pointer_ = p;
  pointerDown_ = false;
  if (dragging_) DragSlider(p);
  dragging_.reset();
  // The pressed control is copied and cleared first, so nothing counts as held any more while the
  // click handlers run.
  GameObject* pressed = pressed_.get();
  pressed_.reset();
  if (!pressed || ControlAt(p) != pressed) return;
  // Click() itself ignores a button that is not interactable or not active.
  if (auto* button = Enabled<Button>(pressed)) button->Click();
}

void UiOverlay::DragSlider(Vector2 p) {
  Slider* s = dragging_.get();
  if (!s || !s->isActiveAndEnabled()) return;
  const UiRect& r = draggingRect_;
  const float radius = r.height() * 0.5f;
  const float span = r.width() - 2 * radius;
  // On a 100 x 20 track starting at 0, x = 50 gives (50 - 10) / 80 = 0.5, which is 5 in a range of
  // 0 to 10. A track with no room to slide acts as a switch: its right half gives the maximum, its
  // left half the minimum.
  float t = span > 1 ? (p.x - (r.x0 + radius)) / span : (p.x >= r.centre().x ? 1.0f : 0.0f);
  t = std::clamp(t, 0.0f, 1.0f);
  s->SetValue(s->minValue + (s->maxValue - s->minValue) * t);
}

}  // namespace borer::front
