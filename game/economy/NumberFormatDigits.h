#pragma once
// The first rounding of every float32 text, for the money formatter and its tests.
#include <cstdint>

namespace numfmt::detail {

/// |value| = digits × 10^exponent; digits lies in [10^6, 10^7], or is 0 for a zero.
struct SevenDigits {
  bool negative = false;
  uint32_t digits = 0;
  int exponent = 0;
};

/// The float's exact value rounded half away from zero to seven significant digits,
/// with integer arithmetic only (no heap, no floating point). NaN and the infinities
/// are the caller's to handle.
SevenDigits RoundToSevenDigits(float value);

}  // namespace numfmt::detail
