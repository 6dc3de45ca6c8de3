// The number rules behind the economy: price curves in float32 truncated
// once, int32 money held at its range, and the contract's rounding.
#include "game/economy/GameMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "game/economy/Contract.h"

namespace {

using gamemath::RefinePrice;
using gamemath::SpeedOrExtractionPrice;

TEST(PriceCurves, SpeedAndExtractionTable) {
  struct Case {
    int32_t level;
    float price;
  };
  const Case cases[] = {
      {-3, 50}, {0, 50}, {1, 100}, {2, 200}, {3, 400}, {4, 500}, {5, 800},
      // 800 × 1.05 is just below 840 in float32.
      {6, 839}, {7, 881}, {8, 926},
  };
  for (const Case& c : cases) EXPECT_EQ(SpeedOrExtractionPrice(c.level), c.price) << "level " << c.level;
}

TEST(PriceCurves, RefineCarriesTheFractionFromLevelToLevel) {
  EXPECT_EQ(RefinePrice(0), 1000.0f);
  EXPECT_EQ(RefinePrice(1), 4000.0f);
  EXPECT_EQ(RefinePrice(2), 8000.0f);
  // Beyond level 2: ×1.2 per level in float32, unrounded until the end.
  float carried = 8000.0f;
  float truncatedEachLevel = 8000.0f;
  bool differs = false;
  for (int32_t level = 3; level <= 12; ++level) {
    carried = carried * 1.2f;
    truncatedEachLevel = std::trunc(truncatedEachLevel * 1.2f);
    EXPECT_EQ(RefinePrice(level), std::trunc(carried)) << "level " << level;
    if (RefinePrice(level) != truncatedEachLevel) differs = true;
  }
  EXPECT_EQ(RefinePrice(3), 9600.0f);
  // Truncating at every level drifts below the shown prices.
  EXPECT_TRUE(differs);
}

TEST(PriceCurves, HugeLevelsEndQuicklyAtInfinity) {
  EXPECT_TRUE(std::isinf(SpeedOrExtractionPrice(std::numeric_limits<int32_t>::max())));
  EXPECT_TRUE(std::isinf(RefinePrice(std::numeric_limits<int32_t>::max())));
}

TEST(Int32Rules, TruncationAndSaturation) {
  EXPECT_EQ(gamemath::TruncToInt32(839.99f), 839);
  EXPECT_EQ(gamemath::TruncToInt32(-2.7f), -2);
  EXPECT_EQ(gamemath::TruncToInt32(std::numeric_limits<float>::infinity()), INT32_MAX);
  EXPECT_EQ(gamemath::TruncToInt32(-3e9f), INT32_MIN);
  EXPECT_EQ(gamemath::TruncToInt32(std::nanf("")), 0);
  EXPECT_EQ(gamemath::SaturatingAdd(INT32_MAX - 5, 100), INT32_MAX);
  EXPECT_EQ(gamemath::SaturatingAdd(1000, 100), 1100);
  EXPECT_EQ(gamemath::SaturatingSub(INT32_MIN + 5, 100), INT32_MIN);
  EXPECT_EQ(gamemath::SaturatingSub(100, 100), 0);
}

TEST(ContractRecord, RoundsTheSizeHalfToEvenAndKeepsThePayment) {
  struct Case {
    float size;
    float km;
  };
  const Case cases[] = {
      {1.25f, 1.2f},  // exactly half: to the even neighbour
      {0.35f, 0.3f},  // 0.35f is just below 0.35
      {1.35f, 1.4f},  // 1.35f is just above 1.35
      {0.25f, 0.2f}, {0.75f, 0.8f}, {2.0f, 2.0f}, {-1.25f, -1.2f},
  };
  for (const Case& c : cases) {
    Contract contract(c.size, 77);
    EXPECT_EQ(contract.kmToDig, c.km) << "size " << c.size;
    EXPECT_EQ(contract.payment, 77);
    EXPECT_EQ(contract.dug, 0.0f);
    EXPECT_FALSE(contract.completed);
  }
  Contract c(1.0f, 0);
  c.Dug();
  c.Dug();
  EXPECT_FLOAT_EQ(c.dug, 0.2f);
}

}  // namespace
