// The browser build's fallbacks for float text (platform/Compat.h), held
// against the standard library's own on the desktop: any difference would
// make a log line or a typed price read differently in the browser.
#include <gtest/gtest.h>

#include <charconv>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>

#include "platform/Compat.h"

namespace {

// The template keeps float and double apart: to_chars gives the shortest digits that read back to
// the same value of that type, so 0.1f gives 0.1 and not the longer digits of its double value. It
// writes no terminating zero, hence the string is built up to r.ptr.
template <class F>
std::string Standard(F value) {
  char buffer[64];
  auto r = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, r.ptr);
}

TEST(CompatShortest, MatchesToCharsOnChosenValues) {
  // The list mixes signed zero, the smallest and largest magnitudes, and values around the switch
  // to an exponent. The shorter form wins: 1000 stays 1000, but 1e6f becomes 1e+06, five
  // characters against seven.
  const float floats[] = {0.0f, -0.0f, 0.5f, 1.0f, 2.0f, 4.0f, 0.1f, 1.5f, -2.25f, 100.0f, 1000.0f, 123456.0f,
                          1e6f, 1e7f, 12345678.0f, 1e10f, 1e20f, 3.4028235e38f, 1e-3f, 1e-4f, 1e-5f, 1.17549435e-38f,
                          1e-45f, 0.3f, 16777216.0f, 16777217.0f, 999999.94f, 7e22f};
  for (float f : floats) EXPECT_EQ(platform::compat_detail::Shortest(f), Standard(f)) << Standard(f);
  const double doubles[] = {0.0, 0.1, 0.5, 1.0 / 3.0, 2.5, 100.0, 1e15, 1e16, 1e17, 123456789012345678.0,
                            1e21, 1e22, 1e23, 1e-7, 5e-324, 1.7976931348623157e308, -1234.5678};
  for (double d : doubles) EXPECT_EQ(platform::compat_detail::Shortest(d), Standard(d)) << Standard(d);
  EXPECT_EQ(platform::compat_detail::Shortest(std::numeric_limits<float>::infinity()), "inf");
  EXPECT_EQ(platform::compat_detail::Shortest(-std::numeric_limits<double>::infinity()), "-inf");
}

TEST(CompatShortest, MatchesToCharsOnRandomBitPatterns) {
  // The fixed seed repeats the same patterns on every run, so a reported failure can be
  // reproduced.
  std::mt19937 rng(17);
  int compared = 0;
  for (int i = 0; i < 20000; ++i) {
    const uint32_t bits = rng();
    float f;
    // Copying the bytes turns the random bits into a float without converting the number, which
    // reaches subnormals and extreme exponents too.
    std::memcpy(&f, &bits, sizeof f);
    if (!std::isfinite(f)) continue;
    ASSERT_EQ(platform::compat_detail::Shortest(f), Standard(f)) << "bits " << bits;
    ++compared;
  }
  for (int i = 0; i < 20000; ++i) {
    const uint64_t bits = (static_cast<uint64_t>(rng()) << 32) | rng();
    double d;
    std::memcpy(&d, &bits, sizeof d);
    if (!std::isfinite(d)) continue;
    ASSERT_EQ(platform::compat_detail::Shortest(d), Standard(d)) << "bits " << bits;
    ++compared;
  }
  // Guards against a loop that skips nearly everything. Infinities and NaNs are about 1 in 256
  // float patterns and 1 in 2048 double patterns, so roughly 39,900 of the 40,000 remain.
  EXPECT_GT(compared, 38000);
}

TEST(CompatParseFloat, AcceptsAndRefusesWhatFromCharsDoes) {
  const char* inputs[] = {"1.5", "-0.25", ".5", "5.", "0", "-0", "100000", "1e3", "1E-3", "3.4028235e38", "1e39",
                          "1e-50", "inf", "-inf", "nan", "+1", " 1", "1 ", "0x10", "1,5", "", "-", ".", "e5", "1e",
                          "abc", "1.5.2", "--1", "7"};
  for (const char* text : inputs) {
    // No input spells -99, so a parser that reports success without storing a value is caught.
    float expected = -99, got = -99;
    const char* end = text + std::strlen(text);
    auto r = std::from_chars(text, end, expected, std::chars_format::general);
    // The whole text must be used up: from_chars reads 1 from "1,5" and stops at the comma, which
    // counts as refused here.
    const bool standard = r.ec == std::errc() && r.ptr == end;
    EXPECT_EQ(platform::compat_detail::ParseFloat(text, &got), standard) << '"' << text << '"';
    // NaN is unequal even to itself, so for "nan" only the acceptance is compared.
    if (standard && !std::isnan(expected)) {
      EXPECT_EQ(got, expected) << text;
    }
  }
}

}  // namespace
