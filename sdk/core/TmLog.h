#pragma once
// The SDK's one logger. Every diagnostic of the SDK goes through TmLog::Log:
// lines less severe than the process-wide threshold are dropped before any
// formatting, the rest are prefixed with "[TmLog - LEVEL] " and written to the
// engine's sink of the matching severity (warning, error, or plain).
//
// Messages are built by the caller, usually with TamsaSDK::Concat (LogText.h).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace TamsaSDK::TmLoggingFeature {

/// Severity of a line; a lower value is more severe. The names appear verbatim in
/// every line, so INFOS keeps its final S.
enum class TmLogLevel : int32_t {
  ERROR = 0,    ///< an operation failed or was refused
  WARNING = 1,  ///< an operation was skipped or degraded
  INFOS = 2,    ///< normal progress (the default)
  DEBUG = 3,    ///< detail for developers
};

/// The enumerator name ("ERROR", "WARNING", "INFOS", "DEBUG"); "" for a value outside the enumeration.
const char* EnumName(TmLogLevel level);
/// The level named exactly `name`, or nullopt.
std::optional<TmLogLevel> TmLogLevelFromName(std::string_view name);

class TmLog {
 public:
  /// The threshold: lines with a numerically greater level are dropped. Set from
  /// the core's configured `logLevel` when the core is created; INFOS before.
  static inline TmLogLevel level = TmLogLevel::INFOS;

  /// Writes `source` at `level` when the threshold lets it through.
  static void Log(std::string_view source, TmLogLevel level = TmLogLevel::INFOS);
  /// Same; a null `source` adds nothing (the line is the prefix alone).
  static void Log(const char* source, TmLogLevel level = TmLogLevel::INFOS);
  static void Log(const std::string& source, TmLogLevel level = TmLogLevel::INFOS) {
    Log(std::string_view(source), level);
  }
  /// Same; an absent `source` adds nothing.
  static void Log(const std::optional<std::string>& source, TmLogLevel level = TmLogLevel::INFOS);
};

namespace TmLogFormatting {

class TmLogFormat {
 public:
  /// "[TmLog - " + level name + "] " + source.
  static std::string FormatTextForLogLevel(std::string_view source, TmLogLevel level);
};

}  // namespace TmLogFormatting

}  // namespace TamsaSDK::TmLoggingFeature
