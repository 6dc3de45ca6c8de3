/*
 * Looks up what each quality step costs, and moves the step down on a window's median frame time
 * or up after an unbroken run of quick frames.
 */
#include "app/front/QualityStep.h"

#include <algorithm>
#include <cstddef>

namespace borer::front {

namespace {

constexpr RenderQuality kSteps[kTopQualityStep + 1] = {
    // shadows, taps, occlusion, octaves, lamps, particles
    {0, 1, 0, 1, 1, 0.35f},
    {1024, 1, 0, 1, 2, 0.6f},
    {2048, 1, 2, 2, 3, 1.0f},
};

}  // namespace

const RenderQuality& QualityOf(int step) { return kSteps[std::clamp(step, 0, kTopQualityStep)]; }

QualityStep::QualityStep(double budgetSeconds, int start)
    : budget_(budgetSeconds), step_(std::clamp(start, 0, kTopQualityStep)) {}

int QualityStep::Record(double seconds) {
  // Negated so that NaN is rejected too; a skipped frame leaves the window and the calm run
  // untouched.
  if (!(seconds > 0) || seconds > kStall) return step_;
  times_[count_++] = seconds;
  windowSeconds_ += seconds;
  // The run carries on across windows: it needs 180 frames, a window holds at most 30.
  calm_ = seconds < budget_ * 0.5 ? calm_ + 1 : 0;
  if (calm_ >= kRaiseAfter && step_ < kTopQualityStep) {
    ++step_;
    calm_ = 0;
    count_ = 0;
    windowSeconds_ = 0;
    return step_;
  }
  // Frames of 0.125 s close the window at the fifth; the kWindow limit keeps count_ inside times_.
  if (count_ < kWindow && (count_ < kShortestWindow || windowSeconds_ < kWindowSeconds)) return step_;
  std::array<double, kWindow> sorted = times_;
  const auto end = sorted.begin() + static_cast<std::ptrdiff_t>(count_);
  std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(count_ / 2), end);
  const double median = sorted[count_ / 2];
  count_ = 0;
  windowSeconds_ = 0;
  // A little over the budget is a display's own jitter.
  if (median > budget_ * 1.1 && step_ > 0) {
    --step_;
    calm_ = 0;
  }
  return step_;
}

}  // namespace borer::front
