// The HUD and reward money texts. Sections:
//   1. Seven digits: a float32 rounded to seven significant digits from its exact
//      value, with integer arithmetic only.
//   2. Money patterns: the three pattern shapes the tables use, read from the same
//      composite strings the pattern engine takes.
//   3. The tables and the texts.
// The texts are the pattern engine's to the byte (the tests compare the two over
// every float32 of many ranges); this formatter exists because the engine builds the
// exact decimal expansion and several strings on the heap for every text, and the HUD
// counter asks for one after every physics step.
#include "game/economy/NumberFormat.h"
#include "game/economy/NumberFormatDigits.h"

#include <array>
#include <cassert>
#include <cmath>
#include <limits>
#include <utility>

namespace numfmt {
namespace {

// ---------------------------------------------------------------------------
// 1. Seven digits
// ---------------------------------------------------------------------------

__extension__ using Uint128 = unsigned __int128;

// 5^0 .. 5^55: a float32 needs 5^51 (its smallest denormal scaled up to seven digits)
// and 5^32 (its largest value scaled down).
constexpr std::array<Uint128, 56> kPowersOfFive = [] {
  std::array<Uint128, 56> powers{};
  powers[0] = 1;
  for (size_t i = 1; i < powers.size(); ++i) powers[i] = powers[i - 1] * 5;
  return powers;
}();

constexpr std::array<uint32_t, 10> kPowersOfTen = {1,      10,      100,      1000,      10000,
                                                   100000, 1000000, 10000000, 100000000, 1000000000};

constexpr uint32_t kSevenDigitsEnd = 10000000;

// floor(m × 2^e × 10^t), and whether what the floor drops is at least one half.
// Callers keep the floor below 10^8, which bounds every intermediate below.
struct ScaledFloor {
  uint64_t floor;
  bool halfOrMore;
};

ScaledFloor ScaleUp(uint32_t m, int e, int t) {
  // m × 5^t needs up to 143 bits: it is kept as high × 2^64 + low.
  const Uint128 power = kPowersOfFive[static_cast<size_t>(t)];
  const Uint128 lowProduct = Uint128{m} * static_cast<uint64_t>(power);
  const Uint128 high = Uint128{m} * static_cast<uint64_t>(power >> 64) + (lowProduct >> 64);
  const uint64_t low = static_cast<uint64_t>(lowProduct);
  const int shift = e + t;
  if (shift >= 0) return {low << shift, false};  // an integer, so high is zero
  const int drop = -shift;
  if (drop < 64) {
    return {static_cast<uint64_t>((high << (64 - drop)) | (low >> drop)), ((low >> (drop - 1)) & 1u) != 0};
  }
  const uint64_t floor = drop - 64 < 128 ? static_cast<uint64_t>(high >> (drop - 64)) : 0;
  const bool half = drop == 64 ? (low >> 63) != 0 : drop - 65 < 128 && ((high >> (drop - 65)) & 1u) != 0;
  return {floor, half};
}

// Division by a power of five or ten known at compile time is a multiplication; a
// division instruction costs as much as the rest of a money text.
template <uint64_t Divisor>
uint64_t Divide(uint64_t n) {
  return n / Divisor;
}

template <size_t... Exponents>
constexpr std::array<uint64_t (*)(uint64_t), sizeof...(Exponents)> PowerOfFiveDividers(std::index_sequence<Exponents...>) {
  return {&Divide<static_cast<uint64_t>(kPowersOfFive[Exponents])>...};
}

template <size_t... Exponents>
constexpr std::array<uint64_t (*)(uint64_t), sizeof...(Exponents)> PowerOfTenDividers(std::index_sequence<Exponents...>) {
  return {&Divide<kPowersOfTen[Exponents]>...};
}

constexpr auto kDivideByPowerOfFive = PowerOfFiveDividers(std::make_index_sequence<28>());  // 5^27 < 2^64
constexpr auto kDivideByPowerOfTen = PowerOfTenDividers(std::make_index_sequence<kPowersOfTen.size()>());

ScaledFloor ScaleDown(uint32_t m, int e, int u) {
  // m × 2^e / 10^u = (m × 2^(e-u)) / 5^u, the power of two on whichever side is whole.
  const int shift = e - u;
  const Uint128 numerator = shift >= 0 ? Uint128{m} << shift : Uint128{m};
  const Uint128 denominator = shift >= 0 ? kPowersOfFive[static_cast<size_t>(u)] : kPowersOfFive[static_cast<size_t>(u)] << -shift;
  Uint128 floor;
  if ((numerator >> 64) == 0 && static_cast<size_t>(u) < kDivideByPowerOfFive.size()) {
    // Every amount below 2^64: floor(n / (5^u × 2^s)) is floor(floor(n / 5^u) / 2^s).
    floor = kDivideByPowerOfFive[static_cast<size_t>(u)](static_cast<uint64_t>(numerator)) >> (shift >= 0 ? 0 : -shift);
  } else {
    floor = numerator / denominator;
  }
  const Uint128 rest = numerator - floor * denominator;
  return {static_cast<uint64_t>(floor), rest >= denominator - rest};
}

ScaledFloor Scale(uint32_t m, int e, int t) { return t >= 0 ? ScaleUp(m, e, t) : ScaleDown(m, e, -t); }

}  // namespace

namespace detail {

SevenDigits RoundToSevenDigits(float value) {
  const FloatParts parts = SplitFloat(value);
  SevenDigits out;
  out.negative = parts.negative;
  const uint32_t m = parts.mantissa;
  const int e = parts.exponent;
  if (m == 0) return out;
  // |value| lies in [2^top, 2^(top+1)) and p = floor(top × log10 2) (78913 / 2^18 is
  // log10 2 closely enough for every float32 exponent), so 10^p <= |value| < 2 × 10^(p+1):
  // scaled by 10^(6-p) it lands in [10^6, 2 × 10^7), one digit too long at most.
  const int top = e + 31 - __builtin_clz(m);
  int t = 6 - ((top * 78913) >> 18);
  ScaledFloor scaled = Scale(m, e, t);
  if (scaled.floor >= kSevenDigitsEnd) scaled = Scale(m, e, --t);
  // 9,999,999.5 rounds to 10^7: eight digits, but the same decimal value.
  out.digits = static_cast<uint32_t>(scaled.floor) + (scaled.halfOrMore ? 1u : 0u);
  out.exponent = -t;
  return out;
}

}  // namespace detail

namespace {

// ---------------------------------------------------------------------------
// 2. Money patterns
// ---------------------------------------------------------------------------

enum class MoneyForm {
  kFixed,    // "F0", "F2": exactly that many decimals, a "0" integer part for zero
  kGrouped,  // "#,#": groups of three, nothing at all for zero
  kScaled,   // "#,.#", "#,,.##", ...: divided by 1,000 per comma, at most that many decimals
};

struct MoneyPattern {
  MoneyForm form = MoneyForm::kFixed;
  int decimals = 0;
  int divideBy = 0;  // a power of ten
  std::string_view suffix;
};

// The composite strings of the tables: "{0:F2}", "{0:#,#}", "{0:#,,.##}M" and the like.
// Any other shape is not a money pattern; in a constant table that fails the build.
constexpr MoneyPattern ReadMoneyPattern(std::string_view composite) {
  constexpr std::string_view kItem = "{0:";
  if (composite.substr(0, kItem.size()) != kItem) throw FormatError("a money pattern starts with {0:");
  size_t pos = kItem.size();
  const auto at = [&](size_t i) { return i < composite.size() ? composite[i] : '\0'; };
  MoneyPattern pattern;
  if (at(pos) == 'F' && at(pos + 1) >= '0' && at(pos + 1) <= '9') {
    pattern.form = MoneyForm::kFixed;
    pattern.decimals = at(pos + 1) - '0';
    pos += 2;
  } else if (composite.substr(pos, 4) == "#,#}") {
    pattern.form = MoneyForm::kGrouped;
    pos += 3;
  } else if (at(pos) == '#' && at(pos + 1) == ',') {
    pattern.form = MoneyForm::kScaled;
    for (++pos; at(pos) == ','; ++pos) pattern.divideBy += 3;
    if (at(pos++) != '.') throw FormatError("a scaled money pattern has its point after the commas");
    for (; at(pos) == '#'; ++pos) ++pattern.decimals;
  } else {
    throw FormatError("not a money pattern");
  }
  if (at(pos++) != '}') throw FormatError("a money pattern is one format item and a suffix");
  pattern.suffix = composite.substr(pos);
  if (pattern.suffix.find_first_of("{}") != std::string_view::npos) throw FormatError("braces in a money suffix");
  return pattern;
}

// round(digits × 10^shift) as r × 10^zeros: the second rounding, half away from zero,
// on the seven-digit decimal.
struct ShiftedDigits {
  uint32_t r = 0;
  int zeros = 0;
};

ShiftedDigits Shift(uint32_t digits, int shift) {
  if (shift >= 0) return {digits, shift};
  const int drop = -shift;
  if (drop > 7) return {};  // at most 9,999,999 × 10^-8: below one half
  const uint32_t half = kPowersOfTen[static_cast<size_t>(drop)] / 2;
  return {static_cast<uint32_t>(kDivideByPowerOfTen[static_cast<size_t>(drop)](digits + half)), 0};
}

// The digits of r × 10^zeros, most significant first, read by position.
class DigitString {
 public:
  explicit DigitString(ShiftedDigits value) : zeros_(value.zeros) {
    for (uint32_t r = value.r; r != 0; r /= 10) head_[--headStart_] = static_cast<char>('0' + r % 10);
  }
  int size() const { return headSize() + (headSize() == 0 ? 0 : zeros_); }
  char at(int i) const { return i < 0 ? '0' : i < headSize() ? head_[headStart_ + i] : '0'; }

 private:
  int headSize() const { return static_cast<int>(sizeof head_) - headStart_; }
  char head_[10] = {};
  int headStart_ = sizeof head_;
  int zeros_;
};

void AppendDigits(CoinsText& out, const DigitString& digits, int from, int to) {
  for (int i = from; i < to; ++i) out.Append(digits.at(i));
}

void AppendFixed(CoinsText& out, const DigitString& digits, int decimals) {
  const int integerDigits = digits.size() - decimals;
  if (integerDigits > 0) {
    AppendDigits(out, digits, 0, integerDigits);
  } else {
    out.Append('0');
  }
  if (decimals == 0) return;
  out.Append('.');
  AppendDigits(out, digits, integerDigits, digits.size());
}

void AppendGrouped(CoinsText& out, const DigitString& digits) {
  const int count = digits.size();
  for (int i = 0; i < count; ++i) {
    if (i > 0 && (count - i) % 3 == 0) out.Append(',');
    out.Append(digits.at(i));
  }
}

void AppendScaled(CoinsText& out, const DigitString& digits, int decimals) {
  const int integerDigits = digits.size() - decimals;
  AppendDigits(out, digits, 0, integerDigits);  // a "#" prints nothing for a zero
  int last = digits.size();
  while (last > integerDigits && digits.at(last - 1) == '0') --last;
  if (last == integerDigits) return;  // no decimals left, and no bare point
  out.Append('.');
  AppendDigits(out, digits, integerDigits, last);
}

void AppendMoney(CoinsText& out, float value, const MoneyPattern& pattern) {
  if (std::isnan(value)) {
    out.Append("NaN");
  } else if (std::isinf(value)) {
    out.Append(value > 0 ? "Infinity" : "-Infinity");
  } else {
    const detail::SevenDigits seven = detail::RoundToSevenDigits(value);
    const ShiftedDigits shifted = Shift(seven.digits, seven.exponent - pattern.divideBy + pattern.decimals);
    if (seven.negative && shifted.r != 0) out.Append('-');  // a zero never has a sign
    const DigitString digits(shifted);
    switch (pattern.form) {
      case MoneyForm::kFixed:
        AppendFixed(out, digits, pattern.decimals);
        break;
      case MoneyForm::kGrouped:
        AppendGrouped(out, digits);
        break;
      case MoneyForm::kScaled:
        AppendScaled(out, digits, pattern.decimals);
        break;
    }
  }
  out.Append(pattern.suffix);
}

// ---------------------------------------------------------------------------
// 3. The tables
// ---------------------------------------------------------------------------

// One row: amounts below `bound` have `subtract` taken off (in float32) and are
// formatted with `pattern`. The amounts taken off make the shown digits truncate
// rather than round up into the next unit (999,999 reads "999K", not "1000K").
struct MoneyRow {
  float bound;
  float subtract;
  MoneyPattern pattern;
};

constexpr MoneyRow Row(float bound, float subtract, std::string_view composite) {
  return {bound, subtract, ReadMoneyPattern(composite)};
}

// Past the last bound (and for a NaN, which is below no bound).
constexpr float kNoBound = std::numeric_limits<float>::infinity();

// The three B rows share one format while the amount taken off grows tenfold, so
// from 1e10 on a B text reads up to half a unit of its first digit low (1e10 shows
// "9.95B"); the texts players see are kept exactly as they are.
constexpr MoneyRow kHudRows[] = {
    Row(1000.0f, 0.0f, "{0:F0}"),
    Row(10000.0f, 0.0f, "{0:#,#}"),
    Row(100000.0f, 50.0f, "{0:#,.#}K"),
    Row(1000000.0f, 500.0f, "{0:#,.}K"),
    Row(1e7f, 5000.0f, "{0:#,,.##}M"),
    Row(1e8f, 50000.0f, "{0:#,,.#}M"),
    Row(1e9f, 500000.0f, "{0:#,,.}M"),
    Row(1e10f, 5e6f, "{0:#,,,.##}B"),
    Row(1e11f, 5e7f, "{0:#,,,.##}B"),
    Row(1e12f, 5e8f, "{0:#,,,.##}B"),
    Row(1e15f, 5e9f, "{0:#,,,,.##}T"),
    Row(1e18f, 5e12f, "{0:#,,,,,.#}Qa"),
    Row(kNoBound, 5e15f, "{0:#,,,,,,.#}Qi"),
};

// The reward rows: two fixed decimals for small rewards, the HUD's K rows from
// 1,000 to 1,000,000 so an amount reads the same on every label, then millions
// and billions.
constexpr MoneyRow kRewardRows[] = {
    Row(1000.0f, 0.0f, "{0:F2}"),
    Row(10000.0f, 0.0f, "{0:#,#}"),
    Row(100000.0f, 50.0f, "{0:#,.#}K"),
    Row(1000000.0f, 500.0f, "{0:#,.}K"),
    Row(1e7f, 5000.0f, "{0:#,,.##}M"),
    Row(1e8f, 50000.0f, "{0:#,,.#}M"),
    Row(1e9f, 500000.0f, "{0:#,,.}M"),
    Row(kNoBound, 5e6f, "{0:#,,,.##}B"),
};

template <size_t N>
CoinsText MoneyText(float amount, const MoneyRow (&rows)[N]) {
  const MoneyRow* row = &rows[N - 1];
  for (const MoneyRow& candidate : rows) {
    if (amount < candidate.bound) {
      row = &candidate;
      break;
    }
  }
  CoinsText out;
  AppendMoney(out, amount - row->subtract, row->pattern);
  return out;
}

}  // namespace

void CoinsText::Append(char ch) {
  assert(size_ < kCapacity && "a money text outgrew its buffer");
  if (size_ < kCapacity) text_[size_++] = ch;
}

void CoinsText::Append(std::string_view text) {
  for (char ch : text) Append(ch);
}

CoinsText CoinsText::Display(float amount) { return MoneyText(amount, kHudRows); }

CoinsText CoinsText::Reward(float amount) { return MoneyText(amount, kRewardRows); }

std::string DisplayCoinsText(float amount) { return std::string(CoinsText::Display(amount).view()); }

std::string RewardCoinsText(float amount) { return std::string(CoinsText::Reward(amount).view()); }

}  // namespace numfmt
