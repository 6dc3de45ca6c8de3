/*
 * Routes log lines from the static Debug calls to the current world's sink, or to stderr when
 * there is no world or no sink. One sink keeps lines in memory for searching; the other prints
 * them to the terminal and, if its file opened, appends them there too.
 */
#include "platform/Log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/Scene.h"

namespace platform {

void CapturingLogSink::Write(LogKind kind, std::string_view line) {
  lines_.push_back({kind, std::string(line)});
}

// Lines are searched one by one, so text spanning two of them is not found; an empty fragment
// matches as soon as one line exists.
bool CapturingLogSink::Contains(std::string_view fragment) const {
  for (const auto& l : lines_)
    if (l.text.find(fragment) != std::string::npos) return true;
  return false;
}

bool CapturingLogSink::Contains(LogKind kind, std::string_view fragment) const {
  for (const auto& l : lines_)
    if (l.kind == kind && l.text.find(fragment) != std::string::npos) return true;
  return false;
}

std::vector<std::string> CapturingLogSink::Texts() const {
  std::vector<std::string> out;
  out.reserve(lines_.size());
  for (const auto& l : lines_) out.push_back(l.text);
  return out;
}

TerminalFileLogSink::TerminalFileLogSink(const std::string& filePath, bool quiet, std::string* error)
    : quiet_(quiet) {
  if (filePath.empty()) return;
  int fd = ::open(filePath.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  // Saved at once, as later calls may overwrite errno before the reason is built.
  int err = errno;
  if (fd >= 0) {
    struct stat st{};
    // The 0600 above applies only to a newly created file, so an existing one loses its group and
    // other bits here: 0644 becomes 0600.
    if (::fstat(fd, &st) == 0 && (st.st_mode & 077) != 0) ::fchmod(fd, st.st_mode & 0700);
    file_ = ::fdopen(fd, "a");
    err = errno;
    // On success the stream owns fd and fclose closes it; on failure it is still ours.
    if (!file_) ::close(fd);
  }
  if (file_) return;
  const std::string reason = err == ELOOP ? "it is a symbolic link" : std::strerror(err);
  const std::string text = "Cannot open log file " + filePath + " (" + reason + "); logging to the terminal only";
  if (error) *error = text;
  else std::fprintf(stderr, "%s\n", text.c_str());
}

TerminalFileLogSink::~TerminalFileLogSink() {
  if (file_) std::fclose(file_);
}

void TerminalFileLogSink::Write(LogKind kind, std::string_view line) {
  const char* tag = kind == LogKind::Error ? "error: " : kind == LogKind::Warning ? "warning: " : "";
  // Quiet silences only Info on the terminal; the file still gets it.
  if (kind != LogKind::Info || !quiet_) {
    std::FILE* out = kind == LogKind::Info ? stdout : stderr;
    std::fprintf(out, "%s%.*s\n", tag, static_cast<int>(line.size()), line.data());
  }
  if (file_) {
    std::fprintf(file_, "%s%.*s\n", tag, static_cast<int>(line.size()), line.data());
    // Flushed per line, so a crash does not lose lines still in the stdio buffer.
    std::fflush(file_);
  }
}

static void WriteToWorld(LogKind kind, std::string_view line) {
  if (World* w = World::TryCurrent(); w && w->logSink()) {
    w->logSink()->Write(kind, line);
  } else {
    std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
  }
}

void Debug::Log(std::string_view line) { WriteToWorld(LogKind::Info, line); }
void Debug::LogWarning(std::string_view line) { WriteToWorld(LogKind::Warning, line); }
void Debug::LogError(std::string_view line) { WriteToWorld(LogKind::Error, line); }

}  // namespace platform
