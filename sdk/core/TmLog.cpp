/*
 * Turns a message and a severity into one line in the engine's log. The pointer and optional
 * overloads reduce their argument to a string view and hand over to the string-view overload,
 * which filters, formats and picks the sink. The threshold is a process-wide static, so a change
 * affects every later call.
 */
#include "sdk/core/TmLog.h"

#include "platform/Log.h"

namespace TamsaSDK::TmLoggingFeature {

const char* EnumName(TmLogLevel level) {
  switch (level) {
    case TmLogLevel::ERROR: return "ERROR";
    case TmLogLevel::WARNING: return "WARNING";
    case TmLogLevel::INFOS: return "INFOS";
    case TmLogLevel::DEBUG: return "DEBUG";
  }
  return "";
}

std::optional<TmLogLevel> TmLogLevelFromName(std::string_view name) {
  // The match is exact and case-sensitive: "warning" gives nullopt. A new level needs an entry
  // here as well as in EnumName.
  for (TmLogLevel l : {TmLogLevel::ERROR, TmLogLevel::WARNING, TmLogLevel::INFOS, TmLogLevel::DEBUG})
    if (name == EnumName(l)) return l;
  return std::nullopt;
}

void TmLog::Log(std::string_view source, TmLogLevel lineLevel) {
  // The filter comes first so that a dropped line costs one comparison.
  if (static_cast<int32_t>(lineLevel) > static_cast<int32_t>(TmLog::level)) return;
  std::string line = TmLogFormatting::TmLogFormat::FormatTextForLogLevel(source, lineLevel);
  switch (lineLevel) {
    case TmLogLevel::WARNING: platform::Debug::LogWarning(line); break;
    case TmLogLevel::ERROR: platform::Debug::LogError(line); break;
    default: platform::Debug::Log(line); break;
  }
}

void TmLog::Log(const char* source, TmLogLevel lineLevel) {
  // The null test comes first because building a string_view from a null pointer is undefined.
  Log(source ? std::string_view(source) : std::string_view(), lineLevel);
}

void TmLog::Log(const std::optional<std::string>& source, TmLogLevel lineLevel) {
  Log(source ? std::string_view(*source) : std::string_view(), lineLevel);
}

namespace TmLogFormatting {

std::string TmLogFormat::FormatTextForLogLevel(std::string_view source, TmLogLevel level) {
  std::string line = "[TmLog - ";
  line += EnumName(level);
  line += "] ";
  line += source;
  return line;
}

}  // namespace TmLogFormatting

}  // namespace TamsaSDK::TmLoggingFeature
