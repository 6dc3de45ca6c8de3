// The money texts' own formatter against the pattern engine: the same bytes for every
// float32 of many ranges, and no heap memory on the way.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "game/economy/NumberFormat.h"
#include "game/economy/NumberFormatDigits.h"
#include "tests/support/AllocationCount.h"

namespace {

// The tables as the pattern engine reads them: amounts below `bound` lose `subtract`
// and go through `composite`; the last row takes the rest and a NaN.
struct ReferenceRow {
  float bound;
  float subtract;
  const char* composite;
};

constexpr float kRest = std::numeric_limits<float>::infinity();

const std::vector<ReferenceRow> kHud = {
    {1000.0f, 0.0f, "{0:F0}"},           {10000.0f, 0.0f, "{0:#,#}"},
    {100000.0f, 50.0f, "{0:#,.#}K"},     {1000000.0f, 500.0f, "{0:#,.}K"},
    {1e7f, 5000.0f, "{0:#,,.##}M"},      {1e8f, 50000.0f, "{0:#,,.#}M"},
    {1e9f, 500000.0f, "{0:#,,.}M"},      {1e10f, 5e6f, "{0:#,,,.##}B"},
    {1e11f, 5e7f, "{0:#,,,.##}B"},       {1e12f, 5e8f, "{0:#,,,.##}B"},
    {1e15f, 5e9f, "{0:#,,,,.##}T"},      {1e18f, 5e12f, "{0:#,,,,,.#}Qa"},
    {kRest, 5e15f, "{0:#,,,,,,.#}Qi"},
};

const std::vector<ReferenceRow> kReward = {
    {1000.0f, 0.0f, "{0:F2}"},       {10000.0f, 0.0f, "{0:#,#}"},      {100000.0f, 50.0f, "{0:#,.#}K"},
    {1000000.0f, 500.0f, "{0:#,.}K"}, {1e7f, 5000.0f, "{0:#,,.##}M"},  {1e8f, 50000.0f, "{0:#,,.#}M"},
    {1e9f, 500000.0f, "{0:#,,.}M"},  {kRest, 5e6f, "{0:#,,,.##}B"},
};

std::string Reference(const std::vector<ReferenceRow>& rows, float amount) {
  for (const ReferenceRow& row : rows) {
    if (amount < row.bound) return numfmt::Format(row.composite, amount - row.subtract);
  }
  return numfmt::Format(rows.back().composite, amount - rows.back().subtract);
}

float FromBits(uint32_t bits) {
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

uint32_t Bits(float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  return bits;
}

// Every float32 within `ulps` steps of `center` (same sign), the center included.
void AddNeighbours(std::vector<float>& out, float center, uint32_t ulps) {
  const uint32_t bits = Bits(center) & 0x7FFFFFFFu;
  const uint32_t sign = Bits(center) & 0x80000000u;
  const uint32_t from = bits > ulps ? bits - ulps : 0;
  const uint32_t to = std::min<uint32_t>(bits + ulps, 0x7F800000u);
  for (uint32_t b = from; b <= to; ++b) out.push_back(FromBits(b | sign));
}

// The amounts compared: where a text changes (row bounds, seven-digit carries, the
// halves the second rounding turns on), whole money amounts as the game pays them,
// and bit patterns drawn over the whole float32 range (denormals, NaNs, infinities).
std::vector<float> Amounts() {
  std::vector<float> out;
  for (const auto* rows : {&kHud, &kReward}) {
    for (const ReferenceRow& row : *rows) {
      if (std::isinf(row.bound)) continue;
      AddNeighbours(out, row.bound, 4000);
      AddNeighbours(out, -row.bound, 200);
    }
  }
  for (int k = -3; k <= 38; ++k) {  // below 0.001 every text is a zero
    for (double mantissa : {1.0, 5.0, 9.9999995, 1.0000005, 2.5, 9.95, 9.995}) {
      const float f = static_cast<float>(mantissa * std::pow(10.0, k));
      if (std::isfinite(f) && f != 0.0f) AddNeighbours(out, f, 50);
    }
  }
  for (int half = 1; half < 4000; half += 2) AddNeighbours(out, 0.5f * static_cast<float>(half), 3);  // F0 halves
  for (int cents = 1; cents < 200000; cents += 2) out.push_back(0.005f * static_cast<float>(cents));  // F2 halves
  for (int32_t money = -1000; money <= 100000; ++money) out.push_back(static_cast<float>(money));
  AddNeighbours(out, 0.0f, 1000);
  AddNeighbours(out, std::numeric_limits<float>::max(), 1000);
  AddNeighbours(out, -std::numeric_limits<float>::max(), 1000);
  std::mt19937 random(20261225);
  for (int i = 0; i < 20000; ++i) out.push_back(FromBits(static_cast<uint32_t>(random())));
  std::uniform_real_distribution<double> magnitude(-3.0, 20.0);
  for (int i = 0; i < 40000; ++i) out.push_back(static_cast<float>(std::pow(10.0, magnitude(random))));
  std::uniform_int_distribution<int32_t> money(0, std::numeric_limits<int32_t>::max());
  for (int i = 0; i < 100000; ++i) out.push_back(static_cast<float>(money(random)));
  return out;
}

TEST(CoinsText, SameBytesAsThePatternEngine) {
  const std::vector<float> amounts = Amounts();
  int mismatches = 0;
  for (float amount : amounts) {
    const std::string hud = Reference(kHud, amount);
    const std::string reward = Reference(kReward, amount);
    const bool same = numfmt::CoinsText::Display(amount).view() == hud && numfmt::DisplayCoinsText(amount) == hud &&
                      numfmt::CoinsText::Reward(amount).view() == reward && numfmt::RewardCoinsText(amount) == reward;
    if (!same && ++mismatches <= 10) {
      ADD_FAILURE() << "amount " << amount << " (bits 0x" << std::hex << Bits(amount) << std::dec << "): HUD \""
                    << numfmt::CoinsText::Display(amount).view() << "\" vs \"" << hud << "\", reward \""
                    << numfmt::CoinsText::Reward(amount).view() << "\" vs \"" << reward << "\"";
    }
  }
  EXPECT_EQ(mismatches, 0) << "of " << amounts.size() << " amounts";
}

// The first rounding alone, over the whole range (the money rows print no digit of an
// amount below 0.004, so the texts cannot show it there): "E6" prints the engine's
// seven digits.
TEST(CoinsText, SevenDigitsAsThePatternEngineRoundsThem) {
  std::vector<float> values;
  std::mt19937 random(1225);
  for (int i = 0; i < 40000; ++i) values.push_back(FromBits(static_cast<uint32_t>(random())));
  for (int k = -45; k <= 38; ++k) AddNeighbours(values, static_cast<float>(9.9999995 * std::pow(10.0, k)), 20);
  AddNeighbours(values, std::numeric_limits<float>::denorm_min(), 100);
  int mismatches = 0;
  for (float value : values) {
    if (!std::isfinite(value)) continue;
    const numfmt::detail::SevenDigits seven = numfmt::detail::RoundToSevenDigits(value);
    uint32_t digits = seven.digits;
    int exponent = seven.exponent + 6;
    if (digits == 10000000) {
      digits /= 10;
      ++exponent;
    }
    char text[32];
    if (digits == 0) {
      std::snprintf(text, sizeof text, "0.000000E+000");
    } else {
      std::snprintf(text, sizeof text, "%s%u.%06uE%c%03d", seven.negative ? "-" : "", digits / 1000000, digits % 1000000,
                    exponent < 0 ? '-' : '+', std::abs(exponent));
    }
    const std::string expected = numfmt::Format("{0:E6}", value);
    if (expected != text && ++mismatches <= 10) ADD_FAILURE() << "bits 0x" << std::hex << Bits(value) << ": " << text << " vs " << expected;
  }
  EXPECT_EQ(mismatches, 0) << "of " << values.size() << " values";
}

TEST(CoinsText, LongestTextsFitAndEndInANul) {
  const float max = std::numeric_limits<float>::max();
  for (float amount : {-max, max, std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::denorm_min()}) {
    for (const numfmt::CoinsText& text : {numfmt::CoinsText::Display(amount), numfmt::CoinsText::Reward(amount)}) {
      EXPECT_EQ(std::strlen(text.c_str()), text.size()) << text.c_str();
    }
  }
  EXPECT_EQ(numfmt::CoinsText::Reward(-max).view(), Reference(kReward, -max));  // 43 characters
}

TEST(CoinsText, NoHeapMemory) {
  const float max = std::numeric_limits<float>::max();
  const std::vector<float> amounts = {0.0f,  -0.4f, 999.5f, 1234.0f, 99999.0f, 1234567.0f, 2e9f,  1e10f, 64119998775296.0f,
                                      2e18f, max,   -max,   std::numeric_limits<float>::quiet_NaN(),
                                      std::numeric_limits<float>::infinity(), std::numeric_limits<float>::denorm_min()};
  const long before = test_support::AllocationCount();
  size_t length = 0;
  for (float amount : amounts) {
    length += numfmt::CoinsText::Display(amount).size();
    length += numfmt::CoinsText::Reward(amount).size();
  }
  EXPECT_EQ(test_support::AllocationCount() - before, 0);
  EXPECT_GT(length, 0u);

  // The counter does see the pattern engine's heap work.
  const long engineBefore = test_support::AllocationCount();
  EXPECT_EQ(numfmt::Format("{0:#,,.##}M", 1234567.0f), "1.23M");
  EXPECT_GT(test_support::AllocationCount() - engineBefore, 0);
}

}  // namespace
