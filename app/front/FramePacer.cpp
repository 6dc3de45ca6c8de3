#include "app/front/FramePacer.h"

#include <chrono>
#include <thread>

#include "platform/Window.h"

namespace borer::front {

FramePacer::FramePacer(double maxFps, Clock clock, Sleep sleep)
    : period_(maxFps > 0 ? 1.0 / maxFps : 0), clock_(std::move(clock)), sleep_(std::move(sleep)) {
  if (!clock_) clock_ = platform::Window::Seconds;
  if (!sleep_) sleep_ = [](double s) { std::this_thread::sleep_for(std::chrono::duration<double>(s)); };
}

void FramePacer::Wait() {
  if (period_ <= 0) return;
  const double now = clock_();
  if (!started_) {
    started_ = true;
    next_ = now + period_;
    return;
  }
  if (now < next_) {
    sleep_(next_ - now);
    next_ += period_;
  } else if (now - next_ < period_) {
    next_ += period_;  // a little late: keep the grid, the next frame makes up for it
  } else {
    next_ = now + period_;  // stalled: start the grid again rather than rush
  }
}

bool FramePacer::Due() {
  if (period_ <= 0) return true;
  const double now = clock_();
  if (!started_) {
    started_ = true;
    next_ = now + period_;
    return true;
  }
  if (now < next_ - period_ / 4) return false;
  if (now - next_ < period_) next_ += period_;
  else next_ = now + period_;  // stalled: start the grid again rather than rush
  return true;
}

}  // namespace borer::front
