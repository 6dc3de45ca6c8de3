// Number texts. Sections:
//   1. Digit buffer: a number as sign, decimal digits and the position of the point,
//      built exactly from a float32 or an int32, and the one rounding rule.
//   2. Standard formats ("F2", "N0", "E3", "G", "D").
//   3. Custom patterns ("#,#", "#,.#", "0.00;(0.00)", ...).
//   4. Single values and composite strings.
// The HUD and reward money tables have their own formatter (NumberFormatCoins.cpp).
#include "game/economy/NumberFormat.h"
#include "game/economy/NumberFormatDigits.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace numfmt {
namespace {

// ---------------------------------------------------------------------------
// 1. Digit buffer
// ---------------------------------------------------------------------------

// value = (negative ? -1 : 1) × 0.d1 d2 d3 ... × 10^scale. `digits` holds no leading
// and (after rounding) no trailing zeros; empty digits mean zero.
struct Digits {
  bool negative = false;
  int scale = 0;
  std::string digits;
  int precision = 0;  // significant digits the value was taken with ("G" default)
};

constexpr int kFloatPrecision = 7;
constexpr int kFloatWidePrecision = 9;
constexpr int kInt32Precision = 10;

void StripTrailingZeros(std::string& d) {
  while (!d.empty() && d.back() == '0') d.pop_back();
}

// The exact decimal value of a finite float32 M × 2^E: M × 2^E itself (an integer,
// E >= 0) or M × 5^-E shifted -E places right (E < 0), at most about 112 digits.
Digits ExactDecimal(float value) {
  const detail::FloatParts parts = detail::SplitFloat(value);
  Digits out;
  out.negative = parts.negative;
  uint64_t mantissa = parts.mantissa;
  if (mantissa == 0) return out;  // ±0
  int exponent = parts.exponent;
  while (exponent < 0 && (mantissa & 1u) == 0) {
    mantissa >>= 1;
    ++exponent;
  }

  std::vector<uint8_t> little;  // decimal digits, least significant first
  for (uint64_t m = mantissa; m != 0; m /= 10) little.push_back(static_cast<uint8_t>(m % 10));
  const unsigned factor = exponent >= 0 ? 2u : 5u;
  const int steps = exponent >= 0 ? exponent : -exponent;
  for (int s = 0; s < steps; ++s) {
    unsigned carry = 0;
    for (uint8_t& d : little) {
      const unsigned v = d * factor + carry;
      d = static_cast<uint8_t>(v % 10);
      carry = v / 10;
    }
    if (carry != 0) little.push_back(static_cast<uint8_t>(carry));
  }

  out.digits.reserve(little.size());
  for (auto it = little.rbegin(); it != little.rend(); ++it) out.digits.push_back(static_cast<char>('0' + *it));
  out.scale = static_cast<int>(little.size()) - (exponent >= 0 ? 0 : steps);
  StripTrailingZeros(out.digits);
  return out;
}

// Keeps the first `pos` digits, rounding half away from zero on the digit that follows
// (the buffer is exact, so a following '5' means at least half). A result of zero
// loses its sign and scale, which is why "-0.4" never prints as "-0".
void RoundNumber(Digits& number, int pos) {
  std::string& dig = number.digits;
  const int count = static_cast<int>(dig.size());
  int i = std::clamp(pos, 0, count);
  if (pos >= 0 && i == pos && i < count && dig[static_cast<size_t>(i)] >= '5') {
    while (i > 0 && dig[static_cast<size_t>(i - 1)] == '9') --i;
    if (i > 0) {
      ++dig[static_cast<size_t>(i - 1)];
    } else {
      ++number.scale;
      dig[0] = '1';
      i = 1;
    }
  } else {
    while (i > 0 && dig[static_cast<size_t>(i - 1)] == '0') --i;
  }
  dig.resize(static_cast<size_t>(i));
  if (i == 0) {
    number.scale = 0;
    number.negative = false;
  }
}

Digits FromFloat(float value, int precision) {
  Digits number = ExactDecimal(value);
  RoundNumber(number, precision);
  number.precision = precision;
  return number;
}

Digits FromInt(int32_t value) {
  Digits number;
  number.negative = value < 0;
  int64_t magnitude = value;
  if (magnitude < 0) magnitude = -magnitude;
  number.digits = std::to_string(magnitude);
  if (magnitude == 0) number.digits.clear();
  number.scale = static_cast<int>(number.digits.size());
  StripTrailingZeros(number.digits);
  number.precision = kInt32Precision;
  return number;
}

// Digit at index i, or '\0' past the end (the pattern code walks the buffer like a
// terminated string).
char DigitAt(const Digits& number, size_t i) { return i < number.digits.size() ? number.digits[i] : '\0'; }

// ---------------------------------------------------------------------------
// 2. Standard formats
// ---------------------------------------------------------------------------

constexpr char kNegative = '-';
constexpr char kDecimal = '.';
constexpr char kGroup = ',';
constexpr int kGroupSize = 3;
constexpr int kDefaultDecimals = 2;  // "F" and "N" without a precision

// A standard format is one letter and at most two digits ("F2", "G", "E10");
// returns the letter (or '\0' for a custom pattern) and the precision (-1 if none).
char ParseStandard(std::string_view format, int& precision) {
  precision = -1;
  if (format.empty()) return 'G';
  const char ch = format[0];
  if (!((ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z'))) return '\0';
  size_t p = 1;
  if (p < format.size() && format[p] >= '0' && format[p] <= '9') {
    int n = format[p++] - '0';
    if (p < format.size() && format[p] >= '0' && format[p] <= '9') n = n * 10 + (format[p++] - '0');
    precision = n;
  }
  return p == format.size() ? ch : '\0';
}

void AppendExponent(std::string& out, int exponent, char expChar, int minDigits, bool positiveSign) {
  out += expChar;
  if (exponent < 0) {
    out += kNegative;
    exponent = -exponent;
  } else if (positiveSign) {
    out += '+';
  }
  std::string text = std::to_string(exponent);
  if (static_cast<int>(text.size()) < minDigits) out.append(static_cast<size_t>(minDigits) - text.size(), '0');
  out += text;
}

// Integer part, optionally grouped, then exactly `decimals` decimals.
void AppendFixed(std::string& out, const Digits& number, int decimals, bool grouped) {
  size_t cur = 0;
  std::string integer;
  if (number.scale > 0) {
    for (int pos = number.scale; pos > 0; --pos) {
      const char d = DigitAt(number, cur);
      integer += d != '\0' ? d : '0';
      if (d != '\0') ++cur;
    }
  } else {
    integer = "0";
  }
  if (grouped) {
    std::string withGroups;
    for (size_t i = 0; i < integer.size(); ++i) {
      if (i > 0 && (integer.size() - i) % kGroupSize == 0) withGroups += kGroup;
      withGroups += integer[i];
    }
    integer = std::move(withGroups);
  }
  out += integer;
  if (decimals <= 0) return;
  out += kDecimal;
  int leadingZeros = number.scale < 0 ? std::min(-number.scale, decimals) : 0;
  out.append(static_cast<size_t>(leadingZeros), '0');
  for (int left = decimals - leadingZeros; left > 0; --left) {
    const char d = DigitAt(number, cur);
    out += d != '\0' ? d : '0';
    if (d != '\0') ++cur;
  }
}

// "G": up to `maxDigits` significant digits, scientific when the point falls past
// them or more than three zeros follow it.
void AppendGeneral(std::string& out, const Digits& number, int maxDigits, char expChar) {
  int digPos = number.scale;
  bool scientific = false;
  if (digPos > maxDigits || digPos < -3) {
    digPos = 1;
    scientific = true;
  }
  size_t cur = 0;
  if (digPos > 0) {
    for (; digPos > 0; --digPos) {
      const char d = DigitAt(number, cur);
      out += d != '\0' ? d : '0';
      if (d != '\0') ++cur;
    }
  } else {
    out += '0';
  }
  if (cur < number.digits.size() || digPos < 0) {
    out += kDecimal;
    for (; digPos < 0; ++digPos) out += '0';
    out.append(number.digits, cur, std::string::npos);
  }
  if (scientific) AppendExponent(out, number.scale - 1, expChar, 2, true);
}

void AppendScientific(std::string& out, const Digits& number, int digits, char expChar) {
  size_t cur = 0;
  const char first = DigitAt(number, cur);
  out += first != '\0' ? first : '0';
  if (first != '\0') ++cur;
  if (digits != 1) out += kDecimal;
  for (int left = digits - 1; left > 0; --left) {
    const char d = DigitAt(number, cur);
    out += d != '\0' ? d : '0';
    if (d != '\0') ++cur;
  }
  AppendExponent(out, number.digits.empty() ? 0 : number.scale - 1, expChar, 3, true);
}

std::string StandardText(Digits number, char fmt, int precision) {
  std::string out;
  switch (fmt) {
    case 'F':
    case 'f':
    case 'N':
    case 'n': {
      const int decimals = precision < 0 ? kDefaultDecimals : precision;
      RoundNumber(number, number.scale + decimals);
      if (number.negative) out += kNegative;
      AppendFixed(out, number, decimals, fmt == 'N' || fmt == 'n');
      return out;
    }
    case 'E':
    case 'e': {
      const int digits = (precision < 0 ? 6 : precision) + 1;
      RoundNumber(number, digits);
      if (number.negative) out += kNegative;
      AppendScientific(out, number, digits, fmt);
      return out;
    }
    case 'G':
    case 'g': {
      const int maxDigits = precision < 1 ? number.precision : precision;
      RoundNumber(number, maxDigits);
      if (number.negative) out += kNegative;
      AppendGeneral(out, number, maxDigits, fmt == 'G' ? 'E' : 'e');
      return out;
    }
    default:
      throw FormatError(std::string("unsupported number format specifier '") + fmt + "'");
  }
}

// ---------------------------------------------------------------------------
// 3. Custom patterns
// ---------------------------------------------------------------------------

// Character at i, or '\0' past the end.
char At(std::string_view s, size_t i) { return i < s.size() ? s[i] : '\0'; }

// Past the quoted text or escaped character that `opening` (at src - 1) begins.
size_t SkipLiteral(std::string_view format, size_t src, char opening) {
  if (opening == '\\') return At(format, src) != '\0' ? src + 1 : src;
  while (At(format, src) != '\0' && At(format, src++) != opening) {
  }
  return src;
}

// Start of section `section` (0 positive, 1 negative, 2 zero) of a ";"-separated
// pattern; an absent or empty section falls back to the first.
size_t FindSection(std::string_view format, int section) {
  if (section == 0) return 0;
  size_t src = 0;
  for (;;) {
    const char ch = At(format, src++);
    switch (ch) {
      case '\'':
      case '"':
      case '\\':
        src = SkipLiteral(format, src, ch);
        break;
      case ';':
        if (--section != 0) break;
        if (At(format, src) != '\0' && At(format, src) != ';') return src;
        return 0;
      case '\0':
        return 0;
      default:
        break;
    }
  }
}

constexpr int kNoZeroPlaceholder = 0x7FFFFFFF;

// What one section of a custom pattern asks for, read before any digit is written.
struct PatternShape {
  int digitCount = 0;                      // "#" and "0" placeholders
  int decimalPos = -1;                     // placeholders before the point
  int firstDigit = kNoZeroPlaceholder;     // placeholders before the first "0"
  int lastDigit = 0;                       // placeholders up to the last "0"
  int scaleAdjust = 0;                     // powers of ten: +2 per "%", -3 per scaling comma
  bool scientific = false;                 // an "E0", "E+0" or "E-0" exponent
  bool thousandSeps = false;               // a grouping comma between placeholders
};

// The section's placeholders before and after the point, where grouping commas stand
// and how many scaling commas end the integer part.
PatternShape ReadShape(std::string_view format, size_t section) {
  PatternShape shape;
  int thousandPos = -1;
  int thousandCount = 0;
  size_t src = section;
  char ch;
  while ((ch = At(format, src++)) != '\0' && ch != ';') {
    switch (ch) {
      case '#':
        ++shape.digitCount;
        break;
      case '0':
        if (shape.firstDigit == kNoZeroPlaceholder) shape.firstDigit = shape.digitCount;
        ++shape.digitCount;
        shape.lastDigit = shape.digitCount;
        break;
      case '.':
        if (shape.decimalPos < 0) shape.decimalPos = shape.digitCount;
        break;
      case ',':
        if (shape.digitCount > 0 && shape.decimalPos < 0) {
          if (thousandPos >= 0) {
            if (thousandPos == shape.digitCount) {
              ++thousandCount;
              break;
            }
            shape.thousandSeps = true;
          }
          thousandPos = shape.digitCount;
          thousandCount = 1;
        }
        break;
      case '%':
        shape.scaleAdjust += 2;
        break;
      case '\'':
      case '"':
      case '\\':
        src = SkipLiteral(format, src, ch);
        break;
      case 'E':
      case 'e':
        if (At(format, src) == '0' || ((At(format, src) == '+' || At(format, src) == '-') && At(format, src + 1) == '0')) {
          while (At(format, ++src) == '0') {
          }
          shape.scientific = true;
        }
        break;
      default:
        break;
    }
  }
  if (shape.decimalPos < 0) shape.decimalPos = shape.digitCount;
  if (thousandPos >= 0) {
    if (thousandPos == shape.decimalPos) {
      shape.scaleAdjust -= thousandCount * 3;  // "#," and "#,,." divide by 1,000 per comma
    } else {
      shape.thousandSeps = true;
    }
  }
  return shape;
}

// Scales the number as the shape asks and rounds it to the digits the shape prints;
// true when that leaves zero.
bool RoundToShape(Digits& number, const PatternShape& shape) {
  if (number.digits.empty()) {
    number.negative = false;
    number.scale = 0;
    return false;
  }
  number.scale += shape.scaleAdjust;
  RoundNumber(number, shape.scientific ? shape.digitCount : number.scale + shape.digitCount - shape.decimalPos);
  return number.digits.empty();
}

// Writes one section of a custom pattern, element by element: the digit placeholders
// with their group separators, the point, the exponent, percent signs and literals.
class PatternWriter {
 public:
  PatternWriter(const Digits& number, const PatternShape& shape) : number_(number), shape_(shape) {
    // From here on firstDigit and lastDigit count from the point.
    shape_.firstDigit = shape.firstDigit < shape.decimalPos ? shape.decimalPos - shape.firstDigit : 0;
    shape_.lastDigit = shape.lastDigit > shape.decimalPos ? shape.decimalPos - shape.lastDigit : 0;
    if (shape.scientific) {
      digPos_ = shape.decimalPos;
      adjust_ = 0;
    } else {
      digPos_ = std::max(number.scale, shape.decimalPos);
      adjust_ = number.scale - shape.decimalPos;
    }
    if (shape.thousandSeps) {
      const int totalDigits = digPos_ + (adjust_ < 0 ? adjust_ : 0);
      const int numDigits = std::max(shape_.firstDigit, totalDigits);
      int separators = 0;
      for (int groupTotal = kGroupSize; numDigits > groupTotal; groupTotal += kGroupSize) ++separators;
      separatorIndex_ = separators - 1;
    }
  }

  std::string Write(std::string_view format, size_t section) {
    if (number_.negative && section == 0) out_ += kNegative;
    size_t src = section;
    char ch;
    while ((ch = At(format, src++)) != '\0' && ch != ';') {
      if (adjust_ > 0 && (ch == '#' || ch == '0' || ch == '.')) WriteLeadingDigits();
      switch (ch) {
        case '#':
        case '0':
          WritePlaceholder();
          break;
        case '.':
          WritePoint();
          break;
        case ',':
          break;
        case '%':
          out_ += '%';
          break;
        case '\'':
        case '"':
          src = WriteQuoted(format, src, ch);
          break;
        case '\\':
          if (At(format, src) != '\0') out_ += format[src++];
          break;
        case 'E':
        case 'e':
          src = WriteExponent(format, src, ch);
          break;
        default:
          out_ += ch;
          break;
      }
    }
    return std::move(out_);
  }

 private:
  // Separators go after the digit at each multiple of three from the point, the
  // highest first; once one is passed without a digit, the lower ones are skipped too.
  void WriteGroupSeparator() {
    if (shape_.thousandSeps && digPos_ > 1 && separatorIndex_ >= 0 && digPos_ == kGroupSize * (separatorIndex_ + 1) + 1) {
      out_ += kGroup;
      --separatorIndex_;
    }
  }

  // More integer digits than placeholders: the first placeholder prints them all.
  void WriteLeadingDigits() {
    while (adjust_ > 0) {
      const char d = DigitAt(number_, cur_);
      out_ += d != '\0' ? d : '0';
      if (d != '\0') ++cur_;
      WriteGroupSeparator();
      --digPos_;
      --adjust_;
    }
  }

  // "#" prints a digit where the number has one; "0" also pads with zeros.
  void WritePlaceholder() {
    char d;
    if (adjust_ < 0) {
      ++adjust_;
      d = digPos_ <= shape_.firstDigit ? '0' : '\0';
    } else {
      d = DigitAt(number_, cur_);
      if (d != '\0') {
        ++cur_;
      } else {
        d = digPos_ > shape_.lastDigit ? '0' : '\0';
      }
    }
    if (d != '\0') {
      out_ += d;
      WriteGroupSeparator();
    }
    --digPos_;
  }

  // Only the first point counts, and only where a decimal follows.
  void WritePoint() {
    if (digPos_ != 0 || decimalWritten_) return;
    if (shape_.lastDigit < 0 || (shape_.decimalPos < shape_.digitCount && DigitAt(number_, cur_) != '\0')) {
      out_ += kDecimal;
      decimalWritten_ = true;
    }
  }

  // A quoted literal, copied as is; returns where the pattern goes on.
  size_t WriteQuoted(std::string_view format, size_t src, char quote) {
    while (At(format, src) != '\0' && At(format, src) != quote) out_ += format[src++];
    if (At(format, src) != '\0') ++src;
    return src;
  }

  // "E0", "E+0" or "E-0" with its minimum digits; an "E" before the pattern's exponent
  // has been written, or one that is not an exponent, is text. Returns where the
  // pattern goes on.
  size_t WriteExponent(std::string_view format, size_t src, char ch) {
    if (!shape_.scientific) {
      out_ += ch;
      if (At(format, src) == '+' || At(format, src) == '-') out_ += format[src++];
      while (At(format, src) == '0') out_ += format[src++];
      return src;
    }
    bool positiveSign = false;
    int minDigits = 0;
    if (At(format, src) == '0') {
      ++minDigits;
    } else if (At(format, src) == '+' && At(format, src + 1) == '0') {
      positiveSign = true;
    } else if (At(format, src) == '-' && At(format, src + 1) == '0') {
      // "E-0": a sign only for negative exponents, as with "E0"
    } else {
      out_ += ch;
      return src;
    }
    while (At(format, ++src) == '0') ++minDigits;
    minDigits = std::min(minDigits, 10);
    const int exponent = number_.digits.empty() ? 0 : number_.scale - shape_.decimalPos;
    AppendExponent(out_, exponent, ch, minDigits, positiveSign);
    shape_.scientific = false;
    return src;
  }

  const Digits& number_;
  PatternShape shape_;
  std::string out_;
  int digPos_ = 0;
  int adjust_ = 0;
  int separatorIndex_ = -1;
  size_t cur_ = 0;
  bool decimalWritten_ = false;
};

std::string CustomText(Digits number, std::string_view format) {
  size_t section = FindSection(format, number.digits.empty() ? 2 : number.negative ? 1 : 0);
  PatternShape shape = ReadShape(format, section);
  if (RoundToShape(number, shape)) {
    // Rounded to zero: a pattern with a zero section prints that one instead.
    const size_t zeroSection = FindSection(format, 2);
    if (zeroSection != section) {
      section = zeroSection;
      shape = ReadShape(format, section);
      RoundToShape(number, shape);
    }
  }
  return PatternWriter(number, shape).Write(format, section);
}

// ---------------------------------------------------------------------------
// 4. Single values and composite strings
// ---------------------------------------------------------------------------

std::string Text(const Digits& number, std::string_view format) {
  int precision = -1;
  const char fmt = ParseStandard(format, precision);
  if (fmt == '\0') return CustomText(number, format);
  return StandardText(number, fmt, precision);
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

constexpr int kCompositeLimit = 1000000;  // largest index or width accepted

// Reads the format items of a composite format string ("{0,-8:#,#}"), one
// part at a time; every fault is a FormatError naming the whole string.
class CompositeReader {
 public:
  explicit CompositeReader(std::string_view composite) : s_(composite) {}

  bool done() const { return pos_ == s_.size(); }

  /// The literal text up to the next format item, braces unescaped; false
  /// once the string ends.
  bool Literal(std::string& out) {
    while (pos_ < s_.size()) {
      const char ch = s_[pos_++];
      if (ch == '}') {
        if (Take('}')) {
          out += '}';
          continue;
        }
        Fail("unmatched '}'");
      }
      if (ch != '{') {
        out += ch;
        continue;
      }
      if (Take('{')) {
        out += '{';
        continue;
      }
      return true;
    }
    return false;
  }

  /// "0" of "{0,-8:F2}": the only argument there is.
  void Index() {
    if (done() || !IsDigit(s_[pos_])) Fail("missing argument index");
    index_ = Number("argument index too large");
    SkipSpaces();
  }

  /// ",-8" of "{0,-8:F2}": the width, and whether the text goes left in it.
  void Alignment() {
    leftAlign_ = false;
    width_ = 0;
    if (!Take(',')) return;
    SkipSpaces();
    if (Take('-')) leftAlign_ = true;
    if (done() || !IsDigit(s_[pos_])) Fail("missing alignment width");
    width_ = Number("alignment width too large");
    SkipSpaces();
  }

  /// ":F2" of "{0,-8:F2}", braces unescaped, and the item's closing brace.
  std::string Format() {
    std::string format;
    if (Take(':')) {
      for (;;) {
        if (done()) Fail("unterminated format item");
        const char f = s_[pos_++];
        if (f == '{') {
          if (!Take('{')) Fail("unescaped '{' inside a format item");
        } else if (f == '}') {
          if (!Take('}')) {
            --pos_;
            break;
          }
        }
        format += f;
      }
    }
    if (done() || s_[pos_] != '}') Fail("unterminated format item");
    ++pos_;
    if (index_ != 0) Fail("argument index beyond the single argument {0}");
    return format;
  }

  /// `text` in the item's width.
  void Place(std::string& out, const std::string& text) const {
    const size_t padding = static_cast<size_t>(width_) > text.size() ? static_cast<size_t>(width_) - text.size() : 0;
    if (!leftAlign_) out.append(padding, ' ');
    out += text;
    if (leftAlign_) out.append(padding, ' ');
  }

 private:
  [[noreturn]] void Fail(const char* why) const {
    throw FormatError(std::string(why) + " in format string \"" + std::string(s_) + "\"");
  }
  bool Take(char c) {
    if (pos_ < s_.size() && s_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }
  void SkipSpaces() {
    while (Take(' ')) {
    }
  }
  int Number(const char* tooLarge) {
    int n = 0;
    while (pos_ < s_.size() && IsDigit(s_[pos_])) {
      n = n * 10 + (s_[pos_++] - '0');
      if (n >= kCompositeLimit) Fail(tooLarge);
    }
    return n;
  }

  std::string_view s_;
  size_t pos_ = 0;
  int index_ = 0;
  bool leftAlign_ = false;
  int width_ = 0;
};

template <class FormatArgument>
std::string FormatComposite(std::string_view composite, FormatArgument&& formatArgument) {
  CompositeReader reader(composite);
  std::string out;
  while (reader.Literal(out)) {
    reader.Index();
    reader.Alignment();
    const std::string format = reader.Format();
    reader.Place(out, formatArgument(std::string_view(format)));
  }
  return out;
}

}  // namespace

std::string ToString(float value, std::string_view format) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
  int precision = -1;
  const char fmt = ParseStandard(format, precision);
  int significant = kFloatPrecision;
  if ((fmt == 'G' || fmt == 'g') && precision > kFloatPrecision) significant = kFloatWidePrecision;
  if ((fmt == 'E' || fmt == 'e') && precision > kFloatPrecision - 1) significant = kFloatWidePrecision;
  return Text(FromFloat(value, significant), format);
}

std::string ToString(int32_t value, std::string_view format) {
  int precision = -1;
  const char fmt = ParseStandard(format, precision);
  if (fmt == 'D' || fmt == 'd' || ((fmt == 'G' || fmt == 'g') && precision <= 0)) {
    // Plain decimal, zero-padded to the precision.
    std::string magnitude = std::to_string(value < 0 ? -static_cast<int64_t>(value) : static_cast<int64_t>(value));
    if (static_cast<int>(magnitude.size()) < precision) magnitude.insert(0, static_cast<size_t>(precision) - magnitude.size(), '0');
    return value < 0 ? kNegative + magnitude : magnitude;
  }
  return Text(FromInt(value), format);
}

std::string Format(std::string_view composite, float value) {
  return FormatComposite(composite, [value](std::string_view format) { return ToString(value, format); });
}

std::string Format(std::string_view composite, int32_t value) {
  return FormatComposite(composite, [value](std::string_view format) { return ToString(value, format); });
}

}  // namespace numfmt
