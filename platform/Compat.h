#pragma once
// The few C++20 library pieces the browser build's C++ library (clang 14's
// libc++) does not have yet, in one place: coroutines under their standard
// names, and float text conversions. With a library that has them (the
// desktop's), everything here is the standard's own.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <system_error>

#if __has_include(<coroutine>)
#include <coroutine>
#else
#include <experimental/coroutine>
namespace std {
using std::experimental::coroutine_handle;
using std::experimental::coroutine_traits;
using std::experimental::noop_coroutine;
using std::experimental::suspend_always;
using std::experimental::suspend_never;
}  // namespace std
#endif

#include <charconv>

namespace platform {

namespace compat_detail {

// The fallbacks, compiled everywhere so the desktop's tests can hold them
// against the standard library's own.

// Formats with the fewest significant digits that read back exactly, laid
// out as std::to_chars does: fixed or scientific, whichever is shorter,
// fixed on a tie.
template <class F>
std::string Shortest(F value) {
  if (std::isnan(value)) return std::signbit(value) ? "-nan" : "nan";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  if (value == 0) return std::signbit(value) ? "-0" : "0";
  constexpr int kMaxDigits = sizeof(F) == sizeof(float) ? 9 : 17;
  char sci[64];
  for (int digits = 1; digits <= kMaxDigits; ++digits) {
    std::snprintf(sci, sizeof sci, "%.*e", digits - 1, static_cast<double>(value));
    F back = sizeof(F) == sizeof(float) ? static_cast<F>(std::strtof(sci, nullptr))
                                        : static_cast<F>(std::strtod(sci, nullptr));
    if (back == value) break;
  }
  // sci is "[-]d[.ddd]e±XX": split into sign, digits and exponent.
  std::string s(sci);
  const bool negative = s[0] == '-';
  if (negative) s.erase(0, 1);
  const size_t e = s.find('e');
  const int exponent = std::atoi(s.c_str() + e + 1);
  std::string digits;
  for (size_t i = 0; i < e; ++i)
    if (s[i] != '.') digits += s[i];
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  std::string scientific = digits.substr(0, 1);
  if (digits.size() > 1) scientific += "." + digits.substr(1);
  char exp[16];
  std::snprintf(exp, sizeof exp, "e%c%02d", exponent < 0 ? '-' : '+', exponent < 0 ? -exponent : exponent);
  scientific += exp;
  std::string fixed;
  const int n = static_cast<int>(digits.size());
  if (exponent < 0) {
    fixed = "0." + std::string(static_cast<size_t>(-exponent - 1), '0') + digits;
  } else if (exponent + 1 >= n) {
    // A whole number: to_chars writes its exact digits, as long as the
    // shortest ones padded with zeros and nearer to the value.
    char whole[400];
    std::snprintf(whole, sizeof whole, "%.0f", static_cast<double>(negative ? -value : value));
    fixed = whole;
  } else {
    fixed = digits.substr(0, static_cast<size_t>(exponent + 1)) + "." + digits.substr(static_cast<size_t>(exponent + 1));
  }
  std::string out = fixed.size() <= scientific.size() ? fixed : scientific;
  return negative ? "-" + out : out;
}

// Reads all of `text` as a float, taking only what std::from_chars takes.
inline bool ParseFloat(std::string_view text, float* value) {
  // strtof also takes blanks, a '+' and hex, which from_chars refuses.
  if (text.empty() || text.front() == '+') return false;
  for (char c : text)
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v' || c == 'x' || c == 'X') return false;
  std::string copy(text);
  char* end = nullptr;
  errno = 0;
  const float v = std::strtof(copy.c_str(), &end);
  if (end != copy.c_str() + copy.size() || errno == ERANGE) return false;
  *value = v;
  return true;
}

}  // namespace compat_detail

/// The shortest decimal text that reads back as `value` ("0", "0.5", "2",
/// "1e+20"), as std::to_chars writes it.
template <class F>
std::string ShortestText(F value) {
#if defined(__cpp_lib_to_chars)
  char buffer[64];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
#else
  return compat_detail::Shortest(value);
#endif
}

/// Reads all of `text` as a float the way std::from_chars does (no blanks,
/// no '+', no hex, "." as the point whatever the locale); false when it is
/// not a number, out of range, or something is left over.
inline bool ParseFloat(std::string_view text, float* value) {
#if defined(__cpp_lib_to_chars)
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, *value, std::chars_format::general);
  return ec == std::errc() && ptr == end;
#else
  return compat_detail::ParseFloat(text, value);
#endif
}

}  // namespace platform
