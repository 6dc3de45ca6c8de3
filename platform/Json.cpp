#include "platform/Json.h"

#include <exception>

namespace platform {

namespace {

// Deepest bracket nesting of `text`, ignoring brackets inside strings. The
// parser itself is iterative, but values it builds are copied and destroyed
// recursively, so the limit is checked before parsing.
std::size_t NestingDepth(std::string_view text, std::size_t stopAbove) {
  std::size_t depth = 0, deepest = 0;
  bool inString = false, escaped = false;
  for (char c : text) {
    if (inString) {
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') inString = false;
      continue;
    }
    switch (c) {
      case '"': inString = true; break;
      case '[':
      case '{':
        if (++depth > deepest) deepest = depth;
        if (deepest > stopAbove) return deepest;
        break;
      case ']':
      case '}':
        if (depth > 0) --depth;
        break;
      default: break;
    }
  }
  return deepest;
}

}  // namespace

std::optional<Json> ParseJson(std::string_view text, std::string* error, std::size_t maxDepth) {
  if (NestingDepth(text, maxDepth) > maxDepth) {
    if (error) *error = "JSON nested deeper than " + std::to_string(maxDepth) + " levels";
    return std::nullopt;
  }
  try {
    return Json::parse(text.begin(), text.end());
  } catch (const Json::exception& e) {
    if (error) *error = e.what();
  } catch (const std::exception& e) {  // allocation failure and the like
    if (error) *error = std::string("JSON parse failed: ") + e.what();
  }
  return std::nullopt;
}

std::optional<std::string> JsonStringMember(const Json& object, std::string_view key) {
  if (!object.is_object()) return std::nullopt;
  auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

}  // namespace platform
