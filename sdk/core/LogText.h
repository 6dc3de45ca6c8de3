#pragma once
// Building the SDK's log texts by concatenation, the way every message of the
// SDK is put together: an absent value adds nothing, booleans read "True" or
// "False", enumeration values read as their names (found through an
// `EnumName` overload beside the enumeration), numbers in their shortest
// decimal form ("0", "0.5", "2").
//
//   TmLog::Log(Concat("AdFormat ", format, " displayed"));
#include <concepts>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "platform/Compat.h"

namespace TamsaSDK {

/// "True" or "False".
inline const char* BoolText(bool value) { return value ? "True" : "False"; }

/// The shortest decimal text that reads back as `value` ("0", "0.5", "1", "2", "4").
template <std::floating_point F>
std::string ShortestDecimal(F value) {
  return platform::ShortestText(value);
}

namespace log_text_detail {

inline void Append(std::string& out, std::string_view s) { out += s; }
inline void Append(std::string& out, const char* s) {
  if (s) out += s;
}
inline void Append(std::string& out, const std::string& s) { out += s; }
inline void Append(std::string& out, char c) { out += c; }
inline void Append(std::string& out, bool b) { out += BoolText(b); }
template <class T>
  requires(std::integral<T> && !std::same_as<T, bool> && !std::same_as<T, char>)
void Append(std::string& out, T v) {
  out += std::to_string(v);
}
template <std::floating_point T>
void Append(std::string& out, T v) {
  out += ShortestDecimal(v);
}
template <class T>
  requires std::is_enum_v<T>
void Append(std::string& out, T v) {
  out += EnumName(v);  // found by argument-dependent lookup beside the enumeration
}
template <class T>
void Append(std::string& out, const std::optional<T>& v) {
  if (v) Append(out, *v);
}

}  // namespace log_text_detail

/// The texts of all `parts`, one after the other.
template <class... Parts>
std::string Concat(const Parts&... parts) {
  std::string out;
  (log_text_detail::Append(out, parts), ...);
  return out;
}

}  // namespace TamsaSDK
