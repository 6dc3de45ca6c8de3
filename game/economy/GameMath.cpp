#include "game/economy/GameMath.h"

#include <cmath>
#include <limits>

namespace gamemath {

int32_t TruncToInt32(float value) {
  if (std::isnan(value)) return 0;
  // 2^31 is exactly representable as a float; every float below it fits.
  if (value >= 2147483648.0f) return std::numeric_limits<int32_t>::max();
  if (value <= -2147483648.0f) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

int32_t SaturatingAdd(int32_t a, int32_t b) {
  int64_t r = static_cast<int64_t>(a) + b;
  if (r > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (r < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(r);
}

int32_t SaturatingSub(int32_t a, int32_t b) {
  int64_t r = static_cast<int64_t>(a) - b;
  if (r > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (r < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(r);
}

bool CanPay(int32_t money, float price) {
  // Every float below 2^31 truncates to an int32; NaN fails both tests.
  if (!(price >= 0.0f && price < 2147483648.0f)) return false;
  return static_cast<int32_t>(price) <= money;
}

namespace {

// Round to the nearest whole number, halves to the even one, whatever the
// floating-point environment's rounding mode is.
double RoundHalfEven(double x) {
  double lower = std::floor(x);
  double diff = x - lower;
  if (diff > 0.5) return lower + 1.0;
  if (diff < 0.5) return lower;
  return std::fmod(lower, 2.0) == 0.0 ? lower : lower + 1.0;
}

}  // namespace

float RoundToOneDecimalHalfEven(float value) {
  double v = static_cast<double>(value);
  if (!std::isfinite(v) || std::fabs(v) >= 1e15) return value;  // nothing left to round
  return static_cast<float>(RoundHalfEven(v * 10.0) / 10.0);
}

// Both curves multiply in float32 on purpose: the fraction is carried from
// level to level and dropped only once at the end, which is what the shown
// prices follow (800 × 1.05 is just below 840 in float32, so level 6 costs 839).
float SpeedOrExtractionPrice(int32_t level) {
  static constexpr float kFirstPrices[5] = {100.0f, 200.0f, 400.0f, 500.0f, 800.0f};
  const float step = 1.05f;
  float price = 50.0f;
  for (int32_t i = 0; i < level; ++i) {
    if (i < 5) {
      price = kFirstPrices[i];
    } else {
      price = price * step;
      if (std::isinf(price)) break;  // stays infinite for every later level
    }
  }
  return std::trunc(price);
}

float RefinePrice(int32_t level) {
  const float step = 1.2f;
  float price = 1000.0f;
  for (int32_t i = 0; i < level; ++i) {
    if (i == 0) {
      price = 4000.0f;
    } else if (i == 1) {
      price = 8000.0f;
    } else {
      price = price * step;
      if (std::isinf(price)) break;
    }
  }
  return std::trunc(price);
}

}  // namespace gamemath
