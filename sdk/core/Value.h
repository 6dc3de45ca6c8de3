#pragma once
// Untyped values and the parameter dictionaries that carry them.
//
// Event and reward parameters are dictionaries from text to a value of any
// simple type; they iterate in insertion order (the order the caller added
// them), which the log lines and the delivered events keep.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include <nlohmann/json.hpp>

#include "platform/OrderedMap.h"

namespace TamsaSDK {

/// A value of any simple type; std::monostate is an absent (null) value.
using Value = std::variant<std::monostate, bool, int32_t, int64_t, float, double, std::string>;

/// Dictionary from text to an untyped value (event parameters, rewarded parameters).
using Parameters = platform::OrderedMap<std::string, Value>;
/// Dictionary from text to text (attribution event parameters).
using TextParameters = platform::OrderedMap<std::string, std::string>;

/// The value's text form: "True"/"False", shortest decimal numbers, the text itself; "" when absent.
std::string ToText(const Value& value);

/// The value as JSON (null, boolean, number or string).
nlohmann::ordered_json ToJson(const Value& value);
/// The dictionary as a JSON object, in its order.
nlohmann::ordered_json ToJson(const Parameters& parameters);
/// A JSON scalar as a value (integers as int32 when they fit, other numbers as double); null,
/// lists and objects read as absent.
Value FromJson(const nlohmann::ordered_json& json);
/// A JSON object as a dictionary, in its order (empty for anything else).
Parameters ParametersFromJson(const nlohmann::ordered_json& json);

}  // namespace TamsaSDK
