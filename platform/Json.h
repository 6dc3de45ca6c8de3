#pragma once
// JSON values (nlohmann::json) and a parser that reports errors instead of
// throwing, for answers that come from the network or from files.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace platform {

using Json = nlohmann::json;

/// Deepest nesting ParseJson accepts. Copying or printing a value is recursive,
/// so a hostile answer of a million '[' would overflow the stack later on.
inline constexpr std::size_t kMaxJsonDepth = 512;

/// Parses `text`; on failure returns nullopt and, when `error` is given, a readable reason. Never throws.
std::optional<Json> ParseJson(std::string_view text, std::string* error = nullptr,
                              std::size_t maxDepth = kMaxJsonDepth);

/// The string member `key` of `object`; nullopt when `object` is not an object, lacks it, or it is not a string.
std::optional<std::string> JsonStringMember(const Json& object, std::string_view key);

}  // namespace platform
