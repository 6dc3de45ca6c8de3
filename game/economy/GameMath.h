#pragma once
// The game's number rules in one place: float32 prices truncated toward
// zero, int32 money that never overflows, and the contract's rounding.
#include <cstdint>

namespace gamemath {

/// Toward zero into int32, saturating at the int32 range; NaN gives 0.
/// (A plain cast of an out-of-range float is undefined in C++.)
int32_t TruncToInt32(float value);

/// a + b in int32, held at the int32 range instead of wrapping round.
int32_t SaturatingAdd(int32_t a, int32_t b);
/// a - b in int32, held at the int32 range instead of wrapping round.
int32_t SaturatingSub(int32_t a, int32_t b);

/// True when `money` pays `price` in full: the price is a whole amount of
/// money (finite, from 0 to the int32 maximum once truncated) no larger than
/// `money`. The float32 comparisons of the upgrades and the panel round the
/// money above 2^24 and cannot see a price past the int32 range; this is the
/// check that keeps money from going below zero.
bool CanPay(int32_t money, float price);

/// `value` widened to double, rounded to one decimal with halves going to
/// the even neighbour, and narrowed back: 1.25 gives 1.2, 0.35f (just below
/// 0.35 in binary) gives 0.3, 1.35f (just above) gives 1.4.
float RoundToOneDecimalHalfEven(float value);

/// Price of the next speed or extraction level from level `level`: 50, then
/// 100, 200, 400, 500, 800, then ×1.05 per level, in float32, truncated once.
float SpeedOrExtractionPrice(int32_t level);
/// Price of the next refine level from level `level`: 1000, then 4000, 8000,
/// then ×1.2 per level, in float32, truncated once.
float RefinePrice(int32_t level);

}  // namespace gamemath
