#pragma once
// Dear ImGui's draw data drawn on the CPU into an RGBA image, for pictures
// made without a GPU or a display (the app's icon files). It draws what a
// renderer would: each command's triangles inside its clip rectangle, the
// vertex colours interpolated across them, times the texture bilinearly
// sampled, blended source-over. Pixels are sampled at their centres, and an
// edge shared by two triangles is drawn once (the top-left rule), so
// translucent shapes made of many triangles show no seams.
#include <cstddef>
#include <cstdint>
#include <vector>

struct ImDrawData;
struct ImDrawList;

namespace borer::front {

/// A straight-alpha RGBA image, rows from the top, 4 bytes a pixel.
struct RgbaImage {
  int width = 0, height = 0;
  std::vector<uint8_t> pixels;
  /// The pixel at (x, y): r, g, b, a.
  const uint8_t* At(int x, int y) const { return &pixels[(static_cast<size_t>(y) * width + x) * 4]; }
};

class CpuRaster {
 public:
  /// A clear image of `width` × `height`; `texture` (RGBA, `textureWidth` ×
  /// `textureHeight`) is what every command samples, or white when null.
  CpuRaster(int width, int height, const uint8_t* texture = nullptr, int textureWidth = 0, int textureHeight = 0);

  void Draw(const ImDrawList& list);
  void Draw(const ImDrawData& data);

  /// The image drawn so far.
  RgbaImage Image() const;

 private:
  struct Texel {
    float r, g, b, a;
  };
  Texel Sample(float u, float v) const;
  void Blend(int x, int y, const Texel& c);

  int width_, height_;
  const uint8_t* texture_;
  int textureWidth_, textureHeight_;
  std::vector<float> premultiplied_;  // r, g, b, a per pixel, colour times alpha
};

}  // namespace borer::front
