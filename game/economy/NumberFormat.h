#pragma once
// Number texts: the game's labels are composite format strings ("{0}", "+{0}",
// "{0:#,.#}K", "{0:F2}", ...) applied to one int32 or float32 argument, with the
// invariant conventions ("." decimal point, "," group separator, groups of three).
//
// A float32 argument is first rounded to 7 significant decimal digits (9 for "G"
// with a precision above 7 and "E" with one above 6), half away from zero, using the
// float's exact decimal value; the pattern then rounds that decimal, again half away
// from zero, to the digits it prints. Rounding the binary value straight to the
// printed digits gives different texts for some amounts (a money counter at
// 57,004,998,656 must read "57.01B", not "57B"), so the two steps are kept apart.
// An int32 argument keeps all its digits.
//
// Supported:
// - standard formats "F", "N", "E", "G" (precision 0..99) for both types, "D" for
//   int32; an empty format is "G" (7 significant digits for a float, "1E+07" past
//   seven integer digits, "1E-05" below 0.0001);
// - custom patterns with "#", "0", ".", "," (grouping, and scaling by 1,000 per
//   comma right before the point), "%", "E0"/"E+0"/"E-0" exponents, quoted or
//   backslash-escaped literals, any other text copied as is, and the
//   positive;negative;zero sections;
// - composite items "{0}", "{0:format}", "{0,width}", "{0,-width:format}", with
//   "{{" and "}}" as literal braces.
// A zero result never carries a minus sign ("-0.4" with "F0" reads "0"). NaN and the
// infinities read "NaN", "Infinity" and "-Infinity" whatever the format.
// A malformed composite string or an unknown standard format throws FormatError:
// the game's patterns are constants, so that is a programming error.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace numfmt {

/// Raised for a malformed composite string or an unsupported format specifier.
class FormatError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

/// `value` formatted with a single format ("F2", "#,.#", "" for the default).
std::string ToString(float value, std::string_view format = {});
/// `value` formatted with a single format ("D3", "#,#", "" for plain decimal).
std::string ToString(int32_t value, std::string_view format = {});

/// Composite format string with `value` as argument {0}: Format("{0:#,.#}K", 400.f) is ".4K".
std::string Format(std::string_view composite, float value);
/// Composite format string with `value` as argument {0}: Format("+{0}", 100) is "+100".
std::string Format(std::string_view composite, int32_t value);

/// A money text held in place. The HUD rewrites its counter after every physics step,
/// so the two money tables are formatted without the pattern engine and without heap
/// memory; the buffer is long enough for any float32 amount in either table.
class CoinsText {
 public:
  static constexpr size_t kCapacity = 47;

  /// The HUD's compact money text (see DisplayCoinsText).
  static CoinsText Display(float amount);
  /// The level-up reward text (see RewardCoinsText).
  static CoinsText Reward(float amount);

  std::string_view view() const { return {text_, size_}; }
  operator std::string_view() const { return view(); }
  /// Always terminated, for C interfaces.
  const char* c_str() const { return text_; }
  size_t size() const { return size_; }

  void Append(char ch);
  void Append(std::string_view text);

 private:
  char text_[kCapacity + 1] = {};
  size_t size_ = 0;
};

/// The HUD's compact money text (the number only): 1234 -> "1,234", 12345 -> "12.3K",
/// 2e9 -> "2B". Every amount the HUD shows goes through this.
std::string DisplayCoinsText(float amount);

/// The level-up reward text (the number only; the label adds "+$"): 50 -> "50.00",
/// 2,500,000 -> "2.5M". Between 1,000 and 1,000,000 it reads like the HUD.
std::string RewardCoinsText(float amount);

}  // namespace numfmt
