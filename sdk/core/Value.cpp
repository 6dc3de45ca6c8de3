#include "sdk/core/Value.h"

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

}  // namespace TamsaSDK
