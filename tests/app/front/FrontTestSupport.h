#pragma once
// Shared pieces of the front-end tests: an offscreen window (SDL's offscreen
// driver with Mesa's software OpenGL, no display needed), synthetic input
// pushed through SDL's own queue, and picture measurements.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>

#include "app/front/FrontEnd.h"
#include "platform/Types.h"

namespace front_test {

using borer::front::FrontEnd;
using borer::front::Picture;
using borer::front::UiElement;
using borer::front::UiRect;
using platform::Color;
using platform::Vector2;
using platform::WindowEvent;

inline constexpr float kFrame = 1.0f / 60.0f;

/// An offscreen front end of `width` × `height`, keeping every frame.
inline std::unique_ptr<FrontEnd> OpenOffscreen(int width = 360, int height = 640) {
  // Whatever the environment says: these tests never need a display.
  ::setenv("SDL_VIDEODRIVER", "offscreen", 1);
  platform::WindowSettings settings;
  settings.width = width;
  settings.height = height;
  settings.vsync = false;
  settings.multisamples = 0;  // exact pixels, and quicker on the software rasteriser
  std::string error;
  auto front = FrontEnd::Open(settings, &error);
  EXPECT_NE(front, nullptr) << error;
  if (front) front->SetCapture(true);
  return front;
}

/// Runs frames until `done` holds (checked after each frame) or `maxFrames` ran.
inline bool RunUntil(FrontEnd& front, const std::function<bool()>& done, int maxFrames, float dt = kFrame) {
  for (int i = 0; i < maxFrames; ++i) {
    front.Frame(dt);
    if (done()) return true;
  }
  return false;
}

inline void RunFrames(FrontEnd& front, int frames, float dt = kFrame) {
  for (int i = 0; i < frames; ++i) front.Frame(dt);
}

/// A left click at `p` (window coordinates): move, press, release, as a mouse sends them.
inline void PushClick(FrontEnd& front, Vector2 p) {
  WindowEvent move;
  move.kind = WindowEvent::Kind::MouseMove;
  move.position = p;
  front.window().PushEvent(move);
  WindowEvent down = move;
  down.kind = WindowEvent::Kind::MouseDown;
  down.button = 1;
  front.window().PushEvent(down);
  WindowEvent up = down;
  up.kind = WindowEvent::Kind::MouseUp;
  front.window().PushEvent(up);
}

/// Clicks the centre of where the last frame drew the object named `name`.
inline bool ClickNamed(FrontEnd& front, const std::string& name) {
  const borer::front::UiElement* e = front.ui().Find(name);
  if (!e) return false;
  PushClick(front, e->rect.centre());
  return true;
}

/// Distance between two colours, 0..~1.7, on 0..1 channels.
inline float Distance(const uint8_t* px, Color c) {
  float dr = px[0] / 255.0f - c.r, dg = px[1] / 255.0f - c.g, db = px[2] / 255.0f - c.b;
  return std::sqrt(dr * dr + dg * dg + db * db);
}

/// Pixels inside `r` (picture pixels) for which `match` holds.
inline int CountPixels(const Picture& p, const UiRect& r, const std::function<bool(const uint8_t*)>& match) {
  int n = 0;
  const int x0 = std::max(0, static_cast<int>(r.x0)), x1 = std::min(p.width, static_cast<int>(r.x1));
  const int y0 = std::max(0, static_cast<int>(r.y0)), y1 = std::min(p.height, static_cast<int>(r.y1));
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x)
      if (match(p.at(x, y))) ++n;
  return n;
}

inline UiRect Whole(const Picture& p) { return {0, 0, static_cast<float>(p.width), static_cast<float>(p.height)}; }

/// Pixels whose colour has the hue of `c` (the same channel ratios, whatever
/// the brightness lighting gives it): shading scales a colour, it does not
/// turn it.
inline std::function<bool(const uint8_t*)> HueOf(Color c, float tolerance = 0.035f) {
  const float sum = c.r + c.g + c.b;
  return [c, sum, tolerance](const uint8_t* px) {
    float s = static_cast<float>(px[0] + px[1] + px[2]);
    if (s < 30) return false;  // too dark to tell
    float r = px[0] / s, g = px[1] / s, b = px[2] / s;
    return std::fabs(r - c.r / sum) < tolerance && std::fabs(g - c.g / sum) < tolerance &&
           std::fabs(b - c.b / sum) < tolerance;
  };
}

/// How many distinct colours (quantised to 4 bits a channel) a region holds.
inline int DistinctColours(const Picture& p, const UiRect& r) {
  std::vector<bool> seen(4096, false);
  int n = 0;
  CountPixels(p, r, [&](const uint8_t* px) {
    int key = (px[0] >> 4) << 8 | (px[1] >> 4) << 4 | (px[2] >> 4);
    if (!seen[static_cast<size_t>(key)]) {
      seen[static_cast<size_t>(key)] = true;
      ++n;
    }
    return false;
  });
  return n;
}

}  // namespace front_test
