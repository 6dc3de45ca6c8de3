#pragma once
// How much the renderer spends on a frame, in steps, and the choice of step
// from the frames' measured times: a device that cannot draw the full look
// within the frame budget gets fewer effects instead of a slower game.
#include <array>
#include <cstddef>

namespace borer::front {

/// What one step draws.
struct RenderQuality {
  /// Shadow map side in texels; 0 draws no shadows.
  int shadowSize = 2048;
  /// Shadow samples a pixel blends (1 or 4), each filtered by the hardware.
  int shadowTaps = 1;
  /// Occlusion samples from the light's depth map (0: none).
  int occlusionTaps = 2;
  /// Octaves of the rock's noise.
  int rockOctaves = 2;
  /// Lamps lighting a pixel, the ones nearest the view.
  int lamps = 3;
  /// Fraction of each burst's particles drawn.
  float particles = 1.0f;
};

/// The steps from the cheapest (0) to the full look (kTopQualityStep).
inline constexpr int kTopQualityStep = 2;
const RenderQuality& QualityOf(int step);

/// Picks the step from frame times. The median of a window of frames over
/// the budget drops a step at once; a long run of frames well within it
/// raises one again. A window is kWindow frames, or fewer (at least
/// kShortestWindow) once they add up to kWindowSeconds, so a device slow
/// enough to need it steps down within a second. Frames longer than a stall
/// (a hidden tab, a dragged window) say nothing about drawing and are left out.
class QualityStep {
 public:
  explicit QualityStep(double budgetSeconds, int start = kTopQualityStep);

  /// Counts one frame of `seconds`; returns the step for the next frame.
  int Record(double seconds);
  int step() const { return step_; }
  double budget() const { return budget_; }

  static constexpr size_t kWindow = 30;
  static constexpr size_t kShortestWindow = 5;
  static constexpr double kWindowSeconds = 0.5;
  /// Frames within half the budget it takes to raise a step.
  static constexpr int kRaiseAfter = 180;
  static constexpr double kStall = 0.25;

 private:
  double budget_;
  int step_;
  std::array<double, kWindow> times_{};
  size_t count_ = 0;  // frames in the window since the last change
  double windowSeconds_ = 0;
  int calm_ = 0;      // consecutive windows' frames within half the budget
};

}  // namespace borer::front
