// `borer sim` on a terminal shows its progress on standard error; through a
// pipe it prints nothing but the summary.
#include <gtest/gtest.h>

#include <string>

#include "tests/app/cli/ProcessSupport.h"

using app_test::Count;
using app_test::LastJsonLine;
using app_test::ReadText;
using app_test::RunBorer;
using app_test::RunOnTerminal;
using app_test::ScratchDir;

namespace {

// A run far longer than the test, stopped by Ctrl-C after three seconds of
// real time: long enough for the bar, however fast the game runs.
const std::vector<std::string> kLongRun = {"sim", "--seconds", "1000000", "--json"};
constexpr double kRealSeconds = 3;

}  // namespace

TEST(ProgressOnTerminal, ALongRunShowsTheBarOnATerminalAndClearsIt) {
  ScratchDir scratch("tty");
  std::vector<std::string> args = kLongRun;
  args.insert(args.end(), {"--data-dir", scratch / "data"});
  const std::string out = scratch / "stdout.txt";
  auto run = RunOnTerminal(args, out, 120, kRealSeconds);
  ASSERT_EQ(run.exitCode, 130) << run.terminal;

  const size_t drawings = Count(run.terminal, "\r\033[K[");
  EXPECT_GE(drawings, 1u) << run.terminal;
  // At most ten a second (one more for rounding at either end).
  EXPECT_LE(static_cast<double>(drawings), run.seconds * 10 + 1) << drawings << " drawings in " << run.seconds << " s";
  for (const char* part : {"%", "/ 1,000,000 s of game time", "frames/s", " left"})
    EXPECT_NE(run.terminal.find(part), std::string::npos) << part << " in " << run.terminal.substr(0, 300);
  // It leaves the line clean: the terminal ends with the erase, no bar text after it.
  const size_t lastErase = run.terminal.rfind("\r\033[K");
  ASSERT_NE(lastErase, std::string::npos);
  EXPECT_EQ(run.terminal.substr(lastErase), "\r\033[K") << "the bar is cleared at the end";
  EXPECT_EQ(run.terminal.find('\n'), std::string::npos) << "the bar never scrolls";

  // Standard output is the summary alone.
  EXPECT_TRUE(LastJsonLine(ReadText(out)).contains("money")) << ReadText(out);
}

TEST(ProgressOnTerminal, ThroughAPipeOnlyTheSummaryIsPrinted) {
  ScratchDir scratch("pipe");
  std::vector<std::string> args = kLongRun;
  args.insert(args.end(), {"--data-dir", scratch / "data"});
  app_test::BorerProcess sim(args, scratch, "sim");
  EXPECT_FALSE(sim.Wait(kRealSeconds)) << "still running: " << sim.err();
  sim.Signal(SIGINT);
  ASSERT_TRUE(sim.Wait(60));
  ASSERT_EQ(sim.exitCode(), 130) << sim.err();
  EXPECT_EQ(sim.err(), "") << "no bar, no escape codes off a terminal";
  EXPECT_EQ(sim.out().find('\r'), std::string::npos);
  EXPECT_EQ(sim.out().find('\033'), std::string::npos);
  EXPECT_TRUE(LastJsonLine(sim.out()).contains("money"));
}

TEST(ProgressOnTerminal, AShortRunShowsNoBarEvenOnATerminal) {
  ScratchDir scratch("tty-short");
  auto run = RunOnTerminal({"sim", "--seconds", "1", "--data-dir", scratch / "data"}, scratch / "stdout.txt", 60);
  ASSERT_EQ(run.exitCode, 0) << run.terminal;
  EXPECT_EQ(run.terminal, "") << "a run over in a moment says nothing on standard error";
}
