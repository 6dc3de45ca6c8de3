#pragma once
// Log sinks: plain, warning and error lines. The program sends them to the
// terminal and a log file; tests capture them.
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

enum class LogKind { Info, Warning, Error };

class LogSink {
 public:
  virtual ~LogSink() = default;
  virtual void Write(LogKind kind, std::string_view line) = 0;
};

/// Keeps every line in memory; used by tests and by the headless summary.
class CapturingLogSink : public LogSink {
 public:
  struct Line {
    LogKind kind;
    std::string text;
  };
  void Write(LogKind kind, std::string_view line) override;
  const std::vector<Line>& lines() const { return lines_; }
  /// True when some line of this kind contains `fragment`.
  bool Contains(std::string_view fragment) const;
  bool Contains(LogKind kind, std::string_view fragment) const;
  std::vector<std::string> Texts() const;
  void Clear() { lines_.clear(); }

 private:
  std::vector<Line> lines_;
};

/// Writes to stderr (warnings and errors) / stdout (plain) and appends to a file.
class TerminalFileLogSink : public LogSink {
 public:
  /// `filePath` may be empty for terminal only; `quiet` keeps plain lines off the terminal.
  /// The file is created 0600 (an existing one loses access by others) and a
  /// symbolic link in its place is never written through. When the file
  /// cannot be opened the sink writes to the terminal only: `error` gets the
  /// reason, or, when null, the terminal does.
  explicit TerminalFileLogSink(const std::string& filePath, bool quiet = false, std::string* error = nullptr);
  ~TerminalFileLogSink() override;
  void Write(LogKind kind, std::string_view line) override;

 private:
  std::FILE* file_ = nullptr;
  bool quiet_;
};

/// Sends every line to several sinks.
class TeeLogSink : public LogSink {
 public:
  void Add(LogSink* sink) { sinks_.push_back(sink); }
  void Write(LogKind kind, std::string_view line) override {
    for (auto* s : sinks_) s->Write(kind, line);
  }

 private:
  std::vector<LogSink*> sinks_;
};

/// The engine's log entry points; they write to the current world's sink
/// (or stderr when no world exists).
struct Debug {
  static void Log(std::string_view line);
  static void LogWarning(std::string_view line);
  static void LogError(std::string_view line);
};

}  // namespace platform
