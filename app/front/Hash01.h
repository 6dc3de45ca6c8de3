#pragma once
// A small deterministic hash to 0..1, for the spread of particles and HUD
// sparks: the same burst always looks the same.
#include <cstdint>

namespace borer::front {

inline float Hash01(uint32_t x) {
  x ^= x >> 16;
  x *= 0x7feb352dU;
  x ^= x >> 15;
  x *= 0x846ca68bU;
  x ^= x >> 16;
  return static_cast<float>(x & 0xffffff) / static_cast<float>(0x1000000);
}

}  // namespace borer::front
