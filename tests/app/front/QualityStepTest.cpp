// The quality step chosen from frame times: down when frames run over the
// budget, back up only after a long calm, stalls ignored; and what each step
// draws shrinks from the top step down.
#include "app/front/QualityStep.h"

#include <gtest/gtest.h>

#include <vector>

using borer::front::kTopQualityStep;
using borer::front::QualityOf;
using borer::front::QualityStep;

namespace {

constexpr double kBudget = 1.0 / 60.0;

struct FrameRun {
  const char* what;
  double seconds;  // every frame's time
  int frames;
  int start;
  int expected;
};

TEST(QualityStepTest, FollowsTheFramesAgainstTheBudget) {
  const FrameRun runs[] = {
      {"frames within the budget keep the full look", 0.016, 600, kTopQualityStep, kTopQualityStep},
      {"a display's jitter just over the budget is no reason", kBudget * 1.05, 600, kTopQualityStep, kTopQualityStep},
      {"one window over the budget drops one step", 0.020, static_cast<int>(QualityStep::kWindow), kTopQualityStep,
       kTopQualityStep - 1},
      {"a slow device steps down within a second", 0.1, 10, kTopQualityStep, 0},
      {"slow frames go on down to the cheapest", 0.050, 600, kTopQualityStep, 0},
      {"the cheapest step is the floor", 0.090, 600, 0, 0},
      {"a long calm raises one step at a time", 0.004, QualityStep::kRaiseAfter, 0, 1},
      {"and on up to the full look", 0.004, QualityStep::kRaiseAfter * 3, 0, kTopQualityStep},
      {"frames fast but not half the budget do not raise", kBudget * 0.7, 1000, 0, 0},
      {"stalls (a hidden tab) count for nothing", 0.5, 600, kTopQualityStep, kTopQualityStep},
  };
  for (const FrameRun& r : runs) {
    QualityStep q(kBudget, r.start);
    for (int i = 0; i < r.frames; ++i) q.Record(r.seconds);
    EXPECT_EQ(q.step(), r.expected) << r.what;
  }
}

TEST(QualityStepTest, ASlowStretchAmongFastFramesDropsOnlyOnItsMedian) {
  QualityStep q(kBudget);
  // A few long frames in each window (loading, a collection) leave the step.
  for (int i = 0; i < 300; ++i) q.Record(i % 10 == 0 ? 0.08 : 0.012);
  EXPECT_EQ(q.step(), kTopQualityStep);
  // Most frames long: down it goes.
  for (int i = 0; i < 60; ++i) q.Record(i % 10 == 0 ? 0.012 : 0.04);
  EXPECT_LT(q.step(), kTopQualityStep);
}

TEST(QualityStepTest, LowerStepsDrawLess) {
  for (int step = 1; step <= kTopQualityStep; ++step) {
    const auto& lower = QualityOf(step - 1);
    const auto& upper = QualityOf(step);
    EXPECT_LE(lower.shadowSize, upper.shadowSize) << step;
    EXPECT_LE(lower.occlusionTaps, upper.occlusionTaps) << step;
    EXPECT_LE(lower.rockOctaves, upper.rockOctaves) << step;
    EXPECT_LE(lower.lamps, upper.lamps) << step;
    EXPECT_LT(lower.particles, upper.particles) << step;
  }
  EXPECT_EQ(QualityOf(0).shadowSize, 0) << "the cheapest step draws no shadows";
  EXPECT_GT(QualityOf(kTopQualityStep).shadowSize, 0);
  EXPECT_EQ(&QualityOf(-3), &QualityOf(0)) << "out of range clamps";
  EXPECT_EQ(&QualityOf(99), &QualityOf(kTopQualityStep));
}

}  // namespace
