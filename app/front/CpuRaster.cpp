// Draw data on the CPU (see CpuRaster.h).
#include "app/front/CpuRaster.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>

namespace borer::front {

namespace {

struct Point {
  float x, y;
};

// Twice the signed area of the triangle a, b, p; its sign tells on which side of the edge p lies.
float Edge(Point a, Point b, Point p) { return (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x); }

// Whether a pixel centre lying exactly on the edge from a to b counts. Two
// triangles sharing an edge run along it in opposite directions, so exactly
// one of them takes such a pixel.
bool TopLeft(Point a, Point b) { return (a.y == b.y && b.x < a.x) || b.y < a.y; }

float Channel(ImU32 c, int shift) { return static_cast<float>((c >> shift) & 0xff) / 255.0f; }

}  // namespace

// Negative sizes become 0, giving an empty buffer. Pixels start fully transparent, and the texture
// pointer is kept, so the texture must stay alive while drawing.
CpuRaster::CpuRaster(int width, int height, const uint8_t* texture, int textureWidth, int textureHeight)
    : width_(std::max(0, width)),
      height_(std::max(0, height)),
      texture_(texture),
      textureWidth_(textureWidth),
      textureHeight_(textureHeight),
      premultiplied_(static_cast<size_t>(width_) * height_ * 4, 0.0f) {}

CpuRaster::Texel CpuRaster::Sample(float u, float v) const {
  // Without a texture every sample is opaque white, which leaves the vertex colour unchanged.
  if (!texture_ || textureWidth_ <= 0 || textureHeight_ <= 0) return {1, 1, 1, 1};
  // Bilinear, texel centres at half-integers, clamped at the edges.
  const float x = u * static_cast<float>(textureWidth_) - 0.5f, y = v * static_cast<float>(textureHeight_) - 0.5f;
  // With a width of 4, u = 0.25 gives x = 0.5, an even mix of texels 0 and 1. With u = 0, x is
  // -0.5 and both neighbours clamp to texel 0.
  const float fx = std::floor(x), fy = std::floor(y);
  const float tx = x - fx, ty = y - fy;
  auto texel = [&](int ix, int iy, int ch) {
    ix = std::clamp(ix, 0, textureWidth_ - 1);
    iy = std::clamp(iy, 0, textureHeight_ - 1);
    return static_cast<float>(texture_[(static_cast<size_t>(iy) * textureWidth_ + ix) * 4 + ch]) / 255.0f;
  };
  const int x0 = static_cast<int>(fx), y0 = static_cast<int>(fy);
  float out[4];
  for (int ch = 0; ch < 4; ++ch) {
    const float top = texel(x0, y0, ch) * (1 - tx) + texel(x0 + 1, y0, ch) * tx;
    const float bottom = texel(x0, y0 + 1, ch) * (1 - tx) + texel(x0 + 1, y0 + 1, ch) * tx;
    out[ch] = top * (1 - ty) + bottom * ty;
  }
  return {out[0], out[1], out[2], out[3]};
}

// Puts a straight-alpha colour over the stored premultiplied one. Half-transparent red on an empty
// pixel stores red 0.5 and alpha 0.5; a second coat makes both 0.75. There is no bounds check, so
// the caller must keep x and y inside the image.
void CpuRaster::Blend(int x, int y, const Texel& c) {
  float* d = &premultiplied_[(static_cast<size_t>(y) * width_ + x) * 4];
  const float keep = 1 - c.a;
  d[0] = c.r * c.a + d[0] * keep;
  d[1] = c.g * c.a + d[1] * keep;
  d[2] = c.b * c.a + d[2] * keep;
  d[3] = c.a + d[3] * keep;
}

void CpuRaster::Draw(const ImDrawList& list) {
  const ImDrawVert* verts = list.VtxBuffer.Data;
  const ImDrawIdx* indices = list.IdxBuffer.Data;
  for (const ImDrawCmd& cmd : list.CmdBuffer) {
    if (cmd.UserCallback) continue;  // nothing of ours sets one
    // The clip rectangle is widened to whole pixels and cut to the image, which keeps every later
    // Blend call in bounds. Positions are used directly as pixel coordinates.
    const int cx0 = std::max(0, static_cast<int>(std::floor(cmd.ClipRect.x)));
    const int cy0 = std::max(0, static_cast<int>(std::floor(cmd.ClipRect.y)));
    const int cx1 = std::min(width_, static_cast<int>(std::ceil(cmd.ClipRect.z)));
    const int cy1 = std::min(height_, static_cast<int>(std::ceil(cmd.ClipRect.w)));
    for (unsigned int i = 0; i + 2 < cmd.ElemCount; i += 3) {
      const ImDrawVert* v[3];
      for (int k = 0; k < 3; ++k) v[k] = &verts[cmd.VtxOffset + indices[cmd.IdxOffset + i + k]];
      Point p[3] = {{v[0]->pos.x, v[0]->pos.y}, {v[1]->pos.x, v[1]->pos.y}, {v[2]->pos.x, v[2]->pos.y}};
      float area = Edge(p[0], p[1], p[2]);
      // A triangle without area covers nothing and would cause a division by zero below.
      if (area == 0) continue;
      if (area < 0) {  // either winding draws; make it positive
        // Points and vertices are swapped together so that each weight still belongs to its own
        // vertex.
        std::swap(p[1], p[2]);
        std::swap(v[1], v[2]);
        area = -area;
      }
      const int x0 = std::max(cx0, static_cast<int>(std::floor(std::min({p[0].x, p[1].x, p[2].x}))));
      const int y0 = std::max(cy0, static_cast<int>(std::floor(std::min({p[0].y, p[1].y, p[2].y}))));
      // The extra pixel is there because x1 and y1 are exclusive limits.
      const int x1 = std::min(cx1, static_cast<int>(std::ceil(std::max({p[0].x, p[1].x, p[2].x}))) + 1);
      const int y1 = std::min(cy1, static_cast<int>(std::ceil(std::max({p[0].y, p[1].y, p[2].y}))) + 1);
      // Edge k is the one opposite vertex k.
      const bool topLeft[3] = {TopLeft(p[1], p[2]), TopLeft(p[2], p[0]), TopLeft(p[0], p[1])};
      for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
          // Coverage is decided at the pixel's centre.
          const Point c{static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f};
          const float w[3] = {Edge(p[1], p[2], c), Edge(p[2], p[0], c), Edge(p[0], p[1], c)};
          bool inside = true;
          for (int k = 0; k < 3; ++k)
            if (w[k] < 0 || (w[k] == 0 && !topLeft[k])) inside = false;
          if (!inside) continue;
          float r = 0, g = 0, b = 0, a = 0, u = 0, t = 0;
          for (int k = 0; k < 3; ++k) {
            // The weights add up to 1. For (0,0), (4,0), (0,4) the area value is 16, and pixel
            // (0,0) has edge values 12, 2 and 2, so weights 0.75, 0.125 and 0.125.
            const float f = w[k] / area;
            r += f * Channel(v[k]->col, IM_COL32_R_SHIFT);
            g += f * Channel(v[k]->col, IM_COL32_G_SHIFT);
            b += f * Channel(v[k]->col, IM_COL32_B_SHIFT);
            a += f * Channel(v[k]->col, IM_COL32_A_SHIFT);
            u += f * v[k]->uv.x;
            t += f * v[k]->uv.y;
          }
          const Texel tex = Sample(u, t);
          // The colour is passed without being multiplied by alpha, because Blend does that.
          Blend(x, y, {r * tex.r, g * tex.g, b * tex.b, std::clamp(a * tex.a, 0.0f, 1.0f)});
        }
      }
    }
  }
}

void CpuRaster::Draw(const ImDrawData& data) {
  // Lists are drawn in order, so later ones cover earlier ones.
  for (int i = 0; i < data.CmdListsCount; ++i) Draw(*data.CmdLists[i]);
}

RgbaImage CpuRaster::Image() const {
  RgbaImage out{width_, height_, std::vector<uint8_t>(premultiplied_.size())};
  auto byte = [](float v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
  for (size_t i = 0; i < premultiplied_.size(); i += 4) {
    const float a = premultiplied_[i + 3];
    // Dividing by alpha turns the premultiplied colour back into the straight alpha that PNG uses.
    // Red 0.75 with alpha 0.75 becomes 255 with alpha 191; fully transparent pixels become black,
    // avoiding a division by zero.
    for (int ch = 0; ch < 3; ++ch) out.pixels[i + ch] = a > 0 ? byte(premultiplied_[i + ch] / a) : 0;
    out.pixels[i + 3] = byte(a);
  }
  return out;
}

}  // namespace borer::front
