// The window's frame cap on a fake clock: frames start on a grid 1/N apart
// however fast they render, a slow frame is not punished, a stall does not
// cause a burst, and 0 means no cap.
#include "app/front/FramePacer.h"

#include <gtest/gtest.h>

#include <vector>

using borer::front::FramePacer;

namespace {

// A clock that moves only when the pacer sleeps or a frame "renders".
struct FakeTime {
  double now = 100;
  double slept = 0;
  FramePacer Pacer(double maxFps) {
    return FramePacer(maxFps, [this] { return now; }, [this](double s) {
      ASSERT_GT(s, 0) << "never asked to sleep for nothing";
      now += s;
      slept += s;
    });
  }
  // Frame start times of `frames` frames that each take `work` seconds to render.
  std::vector<double> Run(FramePacer& pacer, int frames, double work) {
    std::vector<double> starts;
    for (int i = 0; i < frames; ++i) {
      pacer.Wait();
      starts.push_back(now);
      now += work;
    }
    return starts;
  }
};

}  // namespace

TEST(FramePacer, FastFramesStartOnTheCapsGrid) {
  struct Case {
    double maxFps;
    double work;  ///< real seconds a frame takes to render
  };
  const Case cases[] = {{60, 0.0}, {60, 0.004}, {144, 0.001}, {30, 0.02}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.maxFps);
    FakeTime time;
    FramePacer pacer = time.Pacer(c.maxFps);
    const auto starts = time.Run(pacer, 601, c.work);
    // 600 frame periods later, to the microsecond: the pace is the cap.
    EXPECT_NEAR(starts.back() - starts.front(), 600 / c.maxFps, 1e-6);
    for (size_t i = 1; i < starts.size(); ++i) EXPECT_NEAR(starts[i] - starts[i - 1], 1 / c.maxFps, 1e-9) << i;
  }
}

TEST(FramePacer, SlowFramesAreNotHeldBackAndAStallCausesNoBurst) {
  FakeTime time;
  FramePacer pacer = time.Pacer(60);
  // Slower than the cap: no waiting at all.
  time.Run(pacer, 100, 0.03);
  EXPECT_EQ(time.slept, 0);

  // A one-second stall, then fast frames: they go back to 60 a second from
  // the stall on instead of rushing to make up the lost second.
  pacer.Wait();
  time.now += 1.0;
  const auto starts = time.Run(pacer, 61, 0.0);
  EXPECT_NEAR(starts.back() - starts.front(), 1.0, 1e-6);
  for (size_t i = 2; i < starts.size(); ++i) EXPECT_GE(starts[i] - starts[i - 1], 1 / 60.0 - 1e-9) << i;

  // A frame a little late keeps the grid: the next one makes up for it.
  FakeTime grid;
  FramePacer steady = grid.Pacer(50);
  steady.Wait();                 // t = 100.00, next slot 100.02
  grid.now += 0.025;             // 5 ms late
  steady.Wait();                 // starts at once, next slot 100.04
  EXPECT_NEAR(grid.now, 100.025, 1e-9);
  steady.Wait();
  EXPECT_NEAR(grid.now, 100.04, 1e-9);
}

TEST(FramePacer, ZeroMeansNoCap) {
  FakeTime time;
  FramePacer pacer = time.Pacer(0);
  EXPECT_EQ(pacer.maxFps(), 0);
  const auto starts = time.Run(pacer, 1000, 0.0001);
  EXPECT_EQ(time.slept, 0);
  EXPECT_NEAR(starts.back() - starts.front(), 999 * 0.0001, 1e-9);
  EXPECT_DOUBLE_EQ(time.Pacer(60).maxFps(), 60);
}

TEST(FramePacer, ScreenDrivenFramesKeepTheCapsPaceOnEveryRefreshRate) {
  struct Case {
    double refreshHz;
    double jitter;    ///< each call comes up to this early or late (alternating)
    int expected;     ///< frames made in 10 s
  };
  // A 60 Hz cap: faster screens skip calls, a 60 Hz one loses none to its
  // jitter, a slower one makes a frame on every call.
  const Case cases[] = {{60, 0.0, 600}, {60, 0.002, 600}, {75, 0.0, 600}, {90, 0.0, 600},
                        {120, 0.0, 600}, {120, 0.001, 600}, {144, 0.0, 600}, {240, 0.0005, 600},
                        {30, 0.0, 300}, {50, 0.001, 500}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.refreshHz);
    double now = 50;
    FramePacer pacer(60, [&now] { return now; }, [](double) { FAIL() << "a screen-driven loop never sleeps"; });
    int frames = 0;
    const int calls = static_cast<int>(10 * c.refreshHz);
    for (int i = 0; i < calls; ++i) {
      now = 50 + i / c.refreshHz + (i % 2 ? c.jitter : -c.jitter);
      if (pacer.Due()) ++frames;
    }
    EXPECT_NEAR(frames, c.expected, 1);
  }
}

TEST(FramePacer, AScreenDrivenLoopAfterAStallDoesNotBurst) {
  double now = 10;
  FramePacer pacer(60, [&now] { return now; });
  EXPECT_TRUE(pacer.Due());
  now += 2;  // a hidden tab
  EXPECT_TRUE(pacer.Due());
  // Calls at 240 Hz straight after: one frame per 60th, not a catch-up run.
  int frames = 0;
  for (int i = 1; i <= 240; ++i) {
    now += 1.0 / 240;
    if (pacer.Due()) ++frames;
  }
  EXPECT_NEAR(frames, 60, 1);
  FramePacer uncapped(0, [&now] { return now; });
  EXPECT_TRUE(uncapped.Due());
  EXPECT_TRUE(uncapped.Due());
}
