#pragma once
// Spaces the window's frames so the game runs at most a given number of
// frames a second. The machine's progress is counted in frames, so without
// a cap a faster screen would dig faster; with it every player at or above
// the cap's refresh rate plays at the same pace.
//
// Frames start on a fixed grid (1/N apart): a frame that finishes early
// waits for its slot; a late one starts at once, and after a stall of more
// than a slot the grid restarts from now instead of bursting to catch up.
//
// Where the screen calls the loop (the page's animation frames) nothing may
// wait: Due() says whether a call makes a frame, on the same grid, and a call
// a little before its slot (a quarter of a frame: the screen's own timing
// jitters) takes it, so a screen at the cap's rate loses no frames.
#include <functional>

namespace borer::front {

class FramePacer {
 public:
  /// Monotonic seconds, and a sleep of so many seconds (tests pass fakes).
  using Clock = std::function<double()>;
  using Sleep = std::function<void(double)>;

  /// The cap used when none is asked for.
  static constexpr double kDefaultMaxFps = 60;

  /// `maxFps` 0 or below: no cap, Wait never waits.
  explicit FramePacer(double maxFps, Clock clock = {}, Sleep sleep = {});

  /// Returns when the next frame may start.
  void Wait();

  /// Whether a frame may start now; when it may, its slot is taken. Never waits.
  bool Due();

  double maxFps() const { return period_ > 0 ? 1.0 / period_ : 0; }

 private:
  double period_ = 0;
  Clock clock_;
  Sleep sleep_;
  bool started_ = false;
  double next_ = 0;
};

}  // namespace borer::front
