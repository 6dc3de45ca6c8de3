#pragma once
// A one-line progress bar on standard error, for long runs started from a
// terminal: how much is done, a caller's detail text and the time left.
//
// It draws only when its output is a terminal, only once the run has lasted
// long enough to be worth watching (a run that ends within about two seconds
// never shows it), at most ten times a second, and it removes its line when
// cleared, so what the program prints afterwards starts on a clean line.
// Off a terminal it writes nothing at all, so pipes and logs see only the
// program's own output.
//
//   ProgressBar bar;
//   for (...) bar.Update(done, total, "120 / 600 s of game time, 3,400 frames/s");
//   bar.Clear();
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace borer {

class ProgressBar {
 public:
  /// Monotonic seconds; tests pass their own clock.
  using Clock = std::function<double()>;

  struct Options {
    /// Where the bar goes (standard error by default).
    int fd = 2;
    /// Draw whether or not `fd` is a terminal (tests); unset: only on a terminal.
    std::optional<bool> terminal;
    /// Real seconds before the bar may first appear.
    double showAfter = 0.5;
    /// The bar appears only when the run, by its pace so far, lasts at least this long.
    double shortestRun = 2.0;
    /// Least real time between two drawings: at most ten a second.
    double interval = 0.1;
    /// Columns to fit in; 0: the terminal's width (80 when it cannot be told).
    int columns = 0;
    Clock clock;
  };

  ProgressBar();
  explicit ProgressBar(Options options);
  ~ProgressBar();
  ProgressBar(const ProgressBar&) = delete;
  ProgressBar& operator=(const ProgressBar&) = delete;

  /// Reports that `done` of `total` units are done; `detail` follows the bar.
  /// Draws when a drawing is due; true when it drew.
  bool Update(double done, double total, std::string_view detail = {});
  /// Whether an Update now could draw, so a caller can skip building its
  /// detail text on the many calls that would not.
  bool Due() const;
  /// Removes the bar's line if it is shown; the next Update may draw it again.
  void Clear();

  /// Whether this bar draws at all (its output is a terminal, or forced).
  bool enabled() const { return enabled_; }
  /// Whether the bar's line is on the screen now.
  bool visible() const { return visible_; }
  /// How many times the bar has been drawn.
  long drawings() const { return drawings_; }

  /// Real seconds left at the pace so far; nullopt before any progress.
  std::optional<double> SecondsLeft(double done, double total) const;
  /// The text of one drawing, fitted into `columns`.
  static std::string Line(double done, double total, std::string_view detail, std::optional<double> secondsLeft,
                          int columns);
  /// "9 s", "2 min 05 s", "3 h 07 min".
  static std::string FormatDuration(double seconds);

 private:
  int Columns() const;
  void Write(const std::string& bytes) const;

  Options options_;
  bool enabled_ = false;
  bool visible_ = false;
  double start_ = 0;
  double lastDrawing_ = 0;
  long drawings_ = 0;
};

}  // namespace borer
