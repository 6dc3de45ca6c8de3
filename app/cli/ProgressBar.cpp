/*
 * Draws a progress line that overwrites itself, gated by time. Update decides whether a drawing is
 * due, has Line compose text that fits the width, and sends it through Write. Whether the bar is
 * visible selects the gate: a start-up delay before it shows, a minimum interval afterwards.
 */
#include "app/cli/ProgressBar.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>

namespace borer {

namespace {

double SteadySeconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// Carriage return, then erase to the end of the line: the bar redraws in place.
constexpr std::string_view kEraseLine = "\r\033[K";

}  // namespace

ProgressBar::ProgressBar() : ProgressBar(Options{}) {}

// The clock default must be in place before start_ is read. All pace figures count from here, so
// construct the bar when the work begins.
ProgressBar::ProgressBar(Options options) : options_(std::move(options)) {
  if (!options_.clock) options_.clock = SteadySeconds;
  enabled_ = options_.terminal ? *options_.terminal : ::isatty(options_.fd) == 1;
  start_ = options_.clock();
}

ProgressBar::~ProgressBar() { Clear(); }

// Scales the time spent per unit to the units remaining: 30 of 120 done in 10 s gives 10 / 30 * 90
// = 30 s. The negated comparisons also turn NaN into nullopt.
std::optional<double> ProgressBar::SecondsLeft(double done, double total) const {
  const double elapsed = options_.clock() - start_;
  if (!(done > 0) || !(total > 0) || !(elapsed > 0)) return std::nullopt;
  return std::max(0.0, elapsed / done * (total - std::min(done, total)));
}

bool ProgressBar::Update(double done, double total, std::string_view detail) {
  if (!enabled_) return false;
  const double now = options_.clock();
  const double elapsed = now - start_;
  if (visible_ && now - lastDrawing_ < options_.interval) return false;
  const std::optional<double> left = SecondsLeft(done, total);
  if (!visible_) {
    if (elapsed < options_.showAfter) return false;
    // A run about to end is not worth a bar that flashes and vanishes.
    const double expected = elapsed + left.value_or(0);
    // With half done at 0.6 s the run is expected to take 1.2 s, so nothing is drawn under the
    // default 2 s. Once shortestRun has really passed, the estimate no longer matters.
    if (expected < options_.shortestRun && elapsed < options_.shortestRun) return false;
  }
  Write(std::string(kEraseLine) + Line(done, total, detail, left, Columns()));
  visible_ = true;
  lastDrawing_ = now;
  ++drawings_;
  return true;
}

// Leaves out the shortestRun test, which needs the progress, so Update may still decline after a
// true here.
bool ProgressBar::Due() const {
  if (!enabled_) return false;
  const double now = options_.clock();
  return visible_ ? now - lastDrawing_ >= options_.interval : now - start_ >= options_.showAfter;
}

void ProgressBar::Clear() {
  if (!visible_) return;
  Write(std::string(kEraseLine));
  visible_ = false;
}

std::string ProgressBar::Line(double done, double total, std::string_view detail, std::optional<double> secondsLeft,
                              int columns) {
  const double fraction = total > 0 ? std::clamp(done / total, 0.0, 1.0) : 0.0;
  char percent[8];
  // Rounding down keeps 100% for finished work; 99.9% shows as 99%.
  std::snprintf(percent, sizeof percent, "%3d%%", static_cast<int>(std::floor(fraction * 100)));
  std::string tail = std::string(" ") + percent;
  if (!detail.empty()) tail += "  " + std::string(detail);
  if (secondsLeft) tail += "  " + FormatDuration(*secondsLeft) + " left";

  // The last column stays empty: writing into it makes some terminals wrap.
  const int room = std::max(columns - 1, 1);
  // The 2 is for the brackets. With 20 columns and a 10-character tail, 19 - 10 - 2 leaves a bar
  // of 7; below 5 the bar is dropped and the text stands alone.
  const int barWidth = std::clamp(room - static_cast<int>(tail.size()) - 2, 0, 30);
  std::string line;
  if (barWidth >= 5) {
    const int filled = static_cast<int>(std::floor(fraction * barWidth));
    line = "[" + std::string(static_cast<size_t>(filled), '#') + std::string(static_cast<size_t>(barWidth - filled), '-') +
           "]";
  }
  line += barWidth >= 5 ? tail : tail.substr(1);
  if (static_cast<int>(line.size()) > room) line.resize(static_cast<size_t>(room));
  return line;
}

std::string ProgressBar::FormatDuration(double seconds) {
  if (!std::isfinite(seconds) || seconds < 0) seconds = 0;
  // Rounding comes before the unit is chosen, so 59.6 reads "1 min 00 s" and not "60 s".
  const long long s = std::llround(seconds);
  char buf[48];
  if (s < 60) std::snprintf(buf, sizeof buf, "%lld s", s);
  else if (s < 3600) std::snprintf(buf, sizeof buf, "%lld min %02lld s", s / 60, s % 60);
  else std::snprintf(buf, sizeof buf, "%lld h %02lld min", s / 3600, s / 60 % 60);
  return buf;
}

int ProgressBar::Columns() const {
  if (options_.columns > 0) return options_.columns;
  // Asked on every drawing, so a resized terminal gets a fitting bar.
  struct winsize ws{};
  if (::ioctl(options_.fd, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0) return ws.ws_col;
  return 80;
}

void ProgressBar::Write(const std::string& bytes) const {
  const char* p = bytes.data();
  size_t left = bytes.size();
  // A write may take only part of the bytes, so the loop continues from where it stopped.
  while (left > 0) {
    ssize_t n = ::write(options_.fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // a bar that cannot be drawn is no reason to stop the run
    p += n;
    left -= static_cast<size_t>(n);
  }
}

}  // namespace borer
