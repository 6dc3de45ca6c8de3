// Number texts: the pattern engine and the two money tables built on it.
#include "game/economy/NumberFormat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace {

struct FloatCase {
  float amount;
  const char* text;
};

struct PatternCase {
  const char* composite;
  float value;
  const char* text;
};

struct IntPatternCase {
  const char* composite;
  int32_t value;
  const char* text;
};

// The float32 just below `bound`, so each table row is checked on both sides.
float Below(float bound) { return std::nextafter(bound, 0.0f); }

void ExpectMoneyTexts(std::string (*format)(float), const std::vector<FloatCase>& cases) {
  for (const FloatCase& c : cases) {
    EXPECT_EQ(format(c.amount), c.text) << "amount " << std::to_string(c.amount);
  }
}

TEST(DisplayCoinsText, WorkedExamples) {
  ExpectMoneyTexts(numfmt::DisplayCoinsText, {
      // Halves round away from zero, also into the next row's width.
      {0.5f, "1"},
      {2.5f, "3"},
      {999.5f, "1000"},
      {9999.5f, "10,000"},
      // The amount taken off per row makes the last digit truncate.
      {99999.0f, "99.9K"},
      {100499.0f, "100K"},
      {1004999.0f, "1M"},
      {9995000.0f, "9.99M"},
      {1e12f, "1T"},
      {5e14f, "500T"},
      {1e15f, "1Qa"},
      {2e18f, "2Qi"},
      // 57,054,998,528 - 5e7 is 57,004,998,656 in float32; seven digits make it
      // 57,005,000,000 and ".##" rounds the half up: 57.01 (57.004998656 -> "57B"
      // if the binary value were rounded directly).
      {57054998528.0f, "57.01B"},
      // 1e12 in float32 is 999,999,995,904, not below the 1e12 bound; minus 5e9 it is
      // 994,999,992,320 -> 995,000,000,000 -> 0.995T -> "1" (directly: ".99T").
      {999999995904.0f, "1T"},
      // minus 5e9: 64,114,999,164,928 -> 64,115,000,000,000 -> 64.115 -> 64.12.
      {64119998775296.0f, "64.12T"},
      // minus 5e12 (4,999,999,913,984 in float32): 872,049,953,621,409,792 ->
      // 872,050,000,000,000,000 -> 872.05 -> 872.1 (directly: 872.04995 -> "872Qa").
      {8.7205497e17f, "872.1Qa"},
  });
}

TEST(DisplayCoinsText, HudExamples) {
  ExpectMoneyTexts(numfmt::DisplayCoinsText, {
      {999.0f, "999"},
      {1234.0f, "1,234"},
      {12345.0f, "12.3K"},
      {12000.0f, "12K"},
      {150000.0f, "150K"},
      {999999.0f, "999K"},
      {1234567.0f, "1.23M"},
      {2e9f, "2B"},
      {1100.0f, "1,100"},
  });
}

// Just below and at every bound. The three B rows take off 5e6, 5e7 and 5e8 with
// the same two-decimal format, so from 1e10 on the B texts read lower than the
// amount (1e10 shows "9.95B"); the row texts are kept as they are.
TEST(DisplayCoinsText, RowBounds) {
  ExpectMoneyTexts(numfmt::DisplayCoinsText, {
      {Below(1e3f), "1000"},  // 999.99994 with "F0"
      {1e3f, "1,000"},
      {Below(1e4f), "10,000"},  // 9999.999 rounds up inside "#,#"
      {1e4f, "10K"},            // 9950 -> 9.95 -> 10.0
      {Below(1e5f), "99.9K"},   // 99,949.99 -> 99.9
      {1e5f, "100K"},           // 99,500 -> 99.5 -> 100
      {Below(1e6f), "999K"},    // 999,499.94 -> 999
      {1e6f, "1M"},             // 995,000 -> 0.995 -> 1
      {Below(1e7f), "9.99M"},   // 9,994,999 -> 9.99
      {1e7f, "10M"},            // 9,950,000 -> 9.95 -> 10.0
      {Below(1e8f), "99.9M"},   // 99,949,992 -> 99.9
      {1e8f, "100M"},           // 99,500,000 -> 99.5 -> 100
      {Below(1e9f), "999M"},    // 999,499,936 -> 999
      {1e9f, "1B"},             // 995,000,000 -> 0.995 -> 1
      {Below(1e10f), "9.99B"},  // 9,994,998,784 -> 9.994999 -> 9.99
      {1e10f, "9.95B"},         // 1e10 - 5e7
      {Below(1e11f), "99.95B"},
      {1e11f, "99.5B"},  // float32 1e11 is 99,999,997,952, minus 5e8
      {Below(1e12f), "999.5B"},
      {1e12f, "1T"},
      {Below(1e15f), "999.99T"},
      {1e15f, "1Qa"},
      {Below(1e18f), "1000Qa"},  // 999.9949 with one decimal carries into a fourth digit
      {1e18f, "1Qi"},
  });
}

TEST(DisplayCoinsText, NegativeZeroAndNotANumber) {
  ExpectMoneyTexts(numfmt::DisplayCoinsText, {
      {0.0f, "0"},
      {-0.0f, "0"},
      {-0.4f, "0"},
      {-0.5f, "-1"},
      {-5.0f, "-5"},
      {-1234.0f, "-1234"},  // below the first bound: "F0", no grouping
      {-2e9f, "-2000000000"},
      {std::numeric_limits<float>::quiet_NaN(), "NaNQi"},
      {std::numeric_limits<float>::infinity(), "InfinityQi"},
      {-std::numeric_limits<float>::infinity(), "-Infinity"},
  });
}

TEST(RewardCoinsText, Rows) {
  ExpectMoneyTexts(numfmt::RewardCoinsText, {
      {50.0f, "50.00"},
      {2500000.0f, "2.5M"},  // 2,495,000 -> 2.495 -> 2.50
      {0.0f, "0.00"},
      {-3.0f, "-3.00"},
      {999.99f, "999.99"},
      {999.995f, "1000.00"},  // 999.99499... is 999.9950 at seven digits
      // 1,000 to 1,000,000 reads like the HUD.
      {1000.0f, "1,000"},
      {1234.0f, "1,234"},
      {12345.0f, "12.3K"},
      {100499.0f, "100K"},
      {999999.0f, "999K"},
      {1e6f, "1M"},
      {1234567.0f, "1.23M"},
      {1e7f, "10M"},         // 9,950,000 with one decimal
      {55555555.0f, "55.5M"},
      {1e8f, "100M"},
      {999999999.0f, "1B"},  // is float32 1e9, not below the bound
      {1e9f, "1B"},
      {2e9f, "2B"},
      {7.5e12f, "7500B"},  // no rows past billions
      {std::numeric_limits<float>::quiet_NaN(), "NaNB"},
  });
}

TEST(NumberFormat, CustomPatterns) {
  const std::vector<PatternCase> cases = {
      // "#" integer part prints no digit for zero.
      {"{0:#,.#}K", 400.0f, ".4K"},
      {"{0:#,.#}K", 40.0f, "K"},
      {"{0:#,.#}K", -40.0f, "K"},  // rounds to zero: no sign
      {"{0:#,#}", 0.0f, ""},
      {"{0:#,#}", 1234567.0f, "1,234,567"},
      {"{0:#,#}", -1234.0f, "-1,234"},
      {"{0:#,#}", 999.5f, "1,000"},
      // Commas before the point divide by 1,000 each.
      {"{0:#,,.##}M", 1234567.0f, "1.23M"},
      {"{0:#,,,.##}B", 2.5e9f, "2.5B"},
      {"{0:#,.}K", 149500.0f, "150K"},
      {"{0:#.}", 0.6f, "1"},
      {"{0:.}", 7.7f, "8"},
      // ".##" drops trailing zeros and a bare point.
      {"{0:#.##}", 2.5f, "2.5"},
      {"{0:#.##}", 2.004f, "2"},
      {"{0:#.##}", 2.005f, "2.01"},
      // "0" placeholders pad.
      {"{0:0.00}", 0.5f, "0.50"},
      {"{0:00.0}", 1.25f, "01.3"},
      {"{0:#,##0.00}", 1234567.0f, "1,234,567.00"},
      {"{0:0}", 0.0f, "0"},
      // Sections, percent, exponents, literals.
      {"{0:#;(#);zero}", -5.0f, "(5)"},
      {"{0:#;(#);zero}", 0.2f, "zero"},
      {"{0:0%}", 0.256f, "26%"},
      {"{0:0.0E+00}", 12345.0f, "1.2E+04"},
      {"{0:0.###E+000}", 1234.5678f, "1.235E+003"},
      {"{0:'#'0}", 5.0f, "#5"},
      {"{0:\\#0}", 5.0f, "#5"},
      {"{0:0 km}", 3.0f, "3 km"},
  };
  for (const PatternCase& c : cases) {
    EXPECT_EQ(numfmt::Format(c.composite, c.value), c.text) << c.composite << " of " << c.value;
  }
}

TEST(NumberFormat, StandardFormats) {
  const std::vector<PatternCase> cases = {
      {"{0:F0}", 0.5f, "1"},
      {"{0:F0}", 2.5f, "3"},
      {"{0:F0}", -0.4f, "0"},
      {"{0:F0}", -2.5f, "-3"},
      {"{0:F0}", 1234567.0f, "1234567"},
      {"{0:F2}", 50.0f, "50.00"},
      {"{0:F2}", 0.005f, "0.01"},
      {"{0:F2}", -0.004f, "0.00"},
      {"{0:F2}", 1234.5678f, "1234.57"},
      // 1.005f is 1.00499999523...: seven digits give 1.005000, then half up.
      {"{0:F2}", 1.005f, "1.01"},
      // Only seven digits survive: the rest print as zeros.
      {"{0:F2}", 123456.7f, "123456.70"},
      {"{0:F0}", 16777217.0f, "16777220"},
      {"{0:F}", 1.0f, "1.00"},
      {"{0:N2}", -1234567.0f, "-1,234,567.00"},
      {"{0:N0}", 999.5f, "1,000"},
      {"{0:E3}", 1234.5678f, "1.235E+003"},
      {"{0:e}", 0.0f, "0.000000e+000"},
      {"{0:G3}", 1234.5f, "1.23E+03"},
      {"{0:G10}", 0.1f, "0.100000001"},  // above seven digits a float keeps nine
  };
  for (const PatternCase& c : cases) {
    EXPECT_EQ(numfmt::Format(c.composite, c.value), c.text) << c.composite << " of " << c.value;
  }
}

// "{0}" of a float: seven significant digits, trailing zeros dropped, scientific
// past seven integer digits or below 0.0001.
TEST(NumberFormat, PlainFloat) {
  const std::vector<FloatCase> cases = {
      {0.0f, "0"},
      {-0.0f, "0"},
      {0.5f, "0.5"},
      {1.0f, "1"},
      {2.0f, "2"},
      {4.0f, "4"},
      {100.0f, "100"},
      {-1.5f, "-1.5"},
      {0.1f, "0.1"},
      {1.0000001f, "1"},
      {1234567.0f, "1234567"},
      {1e7f, "1E+07"},
      {12345678.0f, "1.234568E+07"},
      // 10,000,005 is an exact tie at seven digits: away from zero, not to even.
      {10000005.0f, "1.000001E+07"},
      {0.0001f, "0.0001"},
      {0.00001f, "1E-05"},
      {std::numeric_limits<float>::max(), "3.402823E+38"},
      {std::numeric_limits<float>::denorm_min(), "1.401298E-45"},
      {std::numeric_limits<float>::quiet_NaN(), "NaN"},
      {std::numeric_limits<float>::infinity(), "Infinity"},
  };
  for (const FloatCase& c : cases) {
    EXPECT_EQ(numfmt::Format("{0}", c.amount), c.text) << "value " << c.amount;
    EXPECT_EQ(numfmt::ToString(c.amount), c.text) << "value " << c.amount;
  }
}

TEST(NumberFormat, Integers) {
  const std::vector<IntPatternCase> cases = {
      {"+{0}", 100, "+100"},
      {"lvl. {0}", 3, "lvl. 3"},
      {"{0}", 0, "0"},
      {"{0}", -42, "-42"},
      {"{0}", std::numeric_limits<int32_t>::min(), "-2147483648"},
      {"{0}", 16777217, "16777217"},  // an int keeps every digit
      {"{0:D3}", 5, "005"},
      {"{0:D3}", -5, "-005"},
      {"{0:#,#}", 1234567, "1,234,567"},
      {"{0:#,#}", 0, ""},
      {"{0:#,.#}K", 400, ".4K"},
      {"{0:F2}", 50, "50.00"},
      {"{0:N0}", -1234567, "-1,234,567"},
      {"{0:G3}", 123456, "1.23E+05"},
  };
  for (const IntPatternCase& c : cases) {
    EXPECT_EQ(numfmt::Format(c.composite, c.value), c.text) << c.composite << " of " << c.value;
  }
}

TEST(NumberFormat, CompositeStrings) {
  EXPECT_EQ(numfmt::Format("{{{0}}}", 3), "{3}");
  EXPECT_EQ(numfmt::Format("{0}{0:F1}", 2.25f), "2.252.3");
  EXPECT_EQ(numfmt::Format("[{0,6:F1}]", 2.25f), "[   2.3]");
  EXPECT_EQ(numfmt::Format("[{0,-6:F1}]", 2.25f), "[2.3   ]");
  EXPECT_EQ(numfmt::Format("[{0 , 3}]", 7), "[  7]");
  EXPECT_EQ(numfmt::Format("{0:}", 1.5f), "1.5");
  EXPECT_EQ(numfmt::Format("{0:#}}}", 5), "5}");  // "}}" inside a format item is a brace
  EXPECT_EQ(numfmt::Format("no argument", 5), "no argument");
  EXPECT_EQ(numfmt::Format("{0:#,,,,,,.#}Qi", std::numeric_limits<float>::quiet_NaN()), "NaNQi");
}

TEST(NumberFormat, MalformedStringsThrow) {
  for (const char* composite : {"{1}", "{0", "{", "}", "a}b", "{x}", "{0,}", "{0:F2", "{0:{}", "{0:Q}", "{0:X}"}) {
    EXPECT_THROW(numfmt::Format(composite, 1.0f), numfmt::FormatError) << composite;
  }
  EXPECT_THROW(numfmt::Format("{0:D}", 1.0f), numfmt::FormatError);  // "D" is for integers
  EXPECT_NO_THROW(numfmt::Format("{0:D}", 1));
}

}  // namespace
