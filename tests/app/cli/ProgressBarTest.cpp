// The progress bar on a fake clock, drawing into a pipe it is told is a
// terminal: when it appears, how often it redraws, what a line says, and
// that it leaves a clean line behind. (Under a real terminal and through a
// pipe, the program itself is checked in TerminalTest.cpp.)
#include "app/cli/ProgressBar.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "tests/app/cli/AppTestSupport.h"

using app_test::Count;
using borer::ProgressBar;

namespace {

// A pipe the bar draws into; Drain returns what was drawn so far.
class Pipe {
 public:
  Pipe() {
    EXPECT_EQ(::pipe(fds_), 0);
    ::fcntl(fds_[0], F_SETFL, O_NONBLOCK);
  }
  ~Pipe() {
    ::close(fds_[0]);
    ::close(fds_[1]);
  }
  int writeEnd() const { return fds_[1]; }
  std::string Drain() {
    std::string out;
    char buf[4096];
    ssize_t n;
    while ((n = ::read(fds_[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
    return out;
  }

 private:
  int fds_[2] = {-1, -1};
};

struct FakeRun {
  double now = 0;
  Pipe pipe;
  ProgressBar::Options Options(bool terminal = true) {
    ProgressBar::Options o;
    o.fd = pipe.writeEnd();
    o.terminal = terminal;
    o.columns = 100;
    o.clock = [this] { return now; };
    return o;
  }
};

}  // namespace

TEST(ProgressBar, ALongRunShowsAfterHalfASecondAndRedrawsAtMostTenTimesASecond) {
  FakeRun run;
  ProgressBar bar(run.Options());
  // Ten seconds of work reported every millisecond: 10,000 updates.
  for (int ms = 1; ms <= 10000; ++ms) {
    run.now = ms / 1000.0;
    bar.Update(ms, 10000, "work");
    if (ms == 499) {
      EXPECT_FALSE(bar.visible()) << "nothing in the first half second";
    }
  }
  EXPECT_TRUE(bar.visible());
  // From 0.5 s to 10 s at one drawing per 0.1 s at most.
  EXPECT_LE(bar.drawings(), 96);
  EXPECT_GE(bar.drawings(), 90) << "but it does keep up";
  const std::string drawn = run.pipe.Drain();
  EXPECT_EQ(Count(drawn, "\r\033[K"), static_cast<size_t>(bar.drawings())) << "each drawing replaces the line";
  EXPECT_EQ(drawn.find('\n'), std::string::npos) << "the bar never scrolls the terminal";
  // Around half way (5 s in, 5 s to go) a drawing says so.
  EXPECT_TRUE(drawn.find("]  49%  work  5 s left") != std::string::npos ||
              drawn.find("]  50%  work  5 s left") != std::string::npos)
      << "around half way";

  bar.Clear();
  EXPECT_FALSE(bar.visible());
  EXPECT_EQ(run.pipe.Drain(), "\r\033[K") << "clearing erases the line and nothing more";
  bar.Clear();
  EXPECT_EQ(run.pipe.Drain(), "") << "a second clear has nothing to erase";
}

TEST(ProgressBar, ShortRunsAndNonTerminalsDrawNothing) {
  {
    // Done in 1.5 s, and by its pace at 0.5 s plainly going to be: no bar.
    FakeRun run;
    ProgressBar bar(run.Options());
    for (int ms = 1; ms <= 1500; ++ms) {
      run.now = ms / 1000.0;
      bar.Update(ms, 1500);
    }
    bar.Clear();
    EXPECT_EQ(bar.drawings(), 0);
    EXPECT_EQ(run.pipe.Drain(), "");
  }
  {
    // Off a terminal, even a long run writes nothing.
    FakeRun run;
    ProgressBar bar(run.Options(false));
    EXPECT_FALSE(bar.enabled());
    for (int s = 1; s <= 100; ++s) {
      run.now = s;
      EXPECT_FALSE(bar.Update(s, 100));
      EXPECT_FALSE(bar.Due());
    }
    bar.Clear();
    EXPECT_EQ(run.pipe.Drain(), "");
  }
  {
    // A pipe is not a terminal: left to itself the bar finds that out.
    Pipe pipe;
    ProgressBar::Options o;
    o.fd = pipe.writeEnd();
    EXPECT_FALSE(ProgressBar(o).enabled());
  }
}

TEST(ProgressBar, DueSaysWhetherAnUpdateWouldDraw) {
  FakeRun run;
  ProgressBar bar(run.Options());
  run.now = 0.4;
  EXPECT_FALSE(bar.Due());
  run.now = 1.0;
  EXPECT_TRUE(bar.Due());
  EXPECT_TRUE(bar.Update(10, 100));
  run.now = 1.05;
  EXPECT_FALSE(bar.Due()) << "drawn 50 ms ago";
  EXPECT_FALSE(bar.Update(11, 100));
  run.now = 1.1;
  EXPECT_TRUE(bar.Due());
}

TEST(ProgressBar, TheLineShowsTheShareTheDetailAndTheTimeLeftWithinItsColumns) {
  struct Case {
    double done, total;
    const char* detail;
    double left;
    int columns;
    std::string expected;
  };
  const Case cases[] = {
      {25, 100, "25 / 100 runs", 30, 80, "[#######-----------------------]  25%  25 / 100 runs  30 s left"},
      {0, 100, "", -1, 40, "[------------------------------]   0%"},  // 30 wide at most
      {100, 100, "", 0, 40, "[######################] 100%  0 s left"},
      {150, 100, "", -1, 40, "[##############################] 100%"},  // never past full
      {1, 3, "", 125, 30, "[#----]  33%  2 min 05 s left"},
      // Too narrow for a bar: the numbers stay, cut to the width.
      {50, 100, "a long detail text", -1, 20, " 50%  a long detail"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    const std::optional<double> left = c.left >= 0 ? std::optional<double>(c.left) : std::nullopt;
    const std::string line = ProgressBar::Line(c.done, c.total, c.detail, left, c.columns);
    EXPECT_EQ(line, c.expected);
    EXPECT_LT(static_cast<int>(line.size()), c.columns) << "the last column stays free";
  }
}

TEST(ProgressBar, TimeLeftFollowsThePaceSoFar) {
  FakeRun run;
  ProgressBar bar(run.Options());
  EXPECT_FALSE(bar.SecondsLeft(0, 100)) << "no pace before any progress";
  run.now = 4;
  ASSERT_TRUE(bar.SecondsLeft(20, 100));
  EXPECT_DOUBLE_EQ(*bar.SecondsLeft(20, 100), 16.0);
  EXPECT_DOUBLE_EQ(*bar.SecondsLeft(100, 100), 0.0);

  const std::pair<double, const char*> durations[] = {
      {0, "0 s"}, {9.4, "9 s"}, {59.6, "1 min 00 s"}, {125, "2 min 05 s"}, {3600 * 3 + 7 * 60 + 20, "3 h 07 min"},
      {-5, "0 s"},
  };
  for (const auto& [seconds, text] : durations) EXPECT_EQ(ProgressBar::FormatDuration(seconds), text) << seconds;
}
