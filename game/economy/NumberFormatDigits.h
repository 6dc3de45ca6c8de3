#pragma once
// A float32 taken apart, and the first rounding of every float32 text: shared by the
// pattern engine, the money formatter and their tests.
#include <cstdint>
#include <cstring>

namespace numfmt::detail {

/// A finite float32 as (negative ? -1 : 1) × mantissa × 2^exponent, mantissa < 2^24
/// and -149 <= exponent <= 104; mantissa is 0 for either zero.
struct FloatParts {
  bool negative = false;
  uint32_t mantissa = 0;
  int exponent = 0;
};

inline FloatParts SplitFloat(float value) {
  // memcpy rather than std::bit_cast, which the browser build's library lacks.
  uint32_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  FloatParts parts;
  parts.negative = (bits >> 31) != 0;
  const int biased = static_cast<int>((bits >> 23) & 0xFFu);
  parts.mantissa = bits & 0x7FFFFFu;
  parts.exponent = -149;  // a denormal's, or a zero's
  if (biased != 0) {
    parts.mantissa |= 0x800000u;
    parts.exponent = biased - 150;
  }
  return parts;
}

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
