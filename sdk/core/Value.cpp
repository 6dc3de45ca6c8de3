/*
 * Converts parameter values between the variant, text and JSON. An absent value becomes empty text
 * or a JSON null, and a JSON null reads back as absent. Number types can change on a round trip
 * through JSON, because the reader picks the type from the number's form and size: a float comes
 * back as a double, and a small int64 as an int32.
 */
#include "sdk/core/Value.h"

#include <cstdint>
#include <type_traits>

#include "sdk/core/LogText.h"

namespace TamsaSDK {

std::string ToText(const Value& value) {
  return std::visit(
      [](const auto& v) -> std::string {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::monostate>) return {};
        else return Concat(v);
      },
      value);
}

nlohmann::ordered_json ToJson(const Value& value) {
  return std::visit(
      [](const auto& v) -> nlohmann::ordered_json {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::monostate>) return nullptr;
        else return v;
      },
      value);
}

nlohmann::ordered_json ToJson(const Parameters& parameters) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  for (const auto& [key, value] : parameters) out[key] = ToJson(value);
  return out;
}

Value FromJson(const nlohmann::ordered_json& json) {
  if (json.is_boolean()) return json.get<bool>();
  // Must come before the is_number_integer test, which is also true for unsigned numbers. So 5
  // becomes an int32, 3000000000 is above INT32_MAX and becomes an int64, and a number above
  // INT64_MAX becomes a double, which can lose its low digits.
  if (json.is_number_unsigned()) {
    const auto v = json.get<uint64_t>();
    if (v <= static_cast<uint64_t>(INT32_MAX)) return static_cast<int32_t>(v);
    if (v <= static_cast<uint64_t>(INT64_MAX)) return static_cast<int64_t>(v);
    return static_cast<double>(v);
  }
  if (json.is_number_integer()) {
    const auto v = json.get<int64_t>();
    if (v >= INT32_MIN && v <= INT32_MAX) return static_cast<int32_t>(v);
    return v;
  }
  if (json.is_number_float()) return json.get<double>();
  if (json.is_string()) return json.get<std::string>();
  return std::monostate{};  // null, and lists or objects, which no parameter holds
}

Parameters ParametersFromJson(const nlohmann::ordered_json& json) {
  Parameters out;
  if (!json.is_object()) return out;
  for (auto it = json.begin(); it != json.end(); ++it) out.insert_or_assign(it.key(), FromJson(it.value()));
  return out;
}

}  // namespace TamsaSDK
