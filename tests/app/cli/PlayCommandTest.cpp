// `borer play` as a process: what it does with no display, that options with
// no command are play's, and the window's frame cap.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>

#include "tests/app/cli/ProcessSupport.h"

#ifdef BORER_EXE_HAS_WINDOW

using app_test::BorerProcess;
using app_test::EnvChanges;
using app_test::Now;
using app_test::ReadText;
using app_test::ScratchDir;

namespace {

const EnvChanges kNoDisplay = {"-DISPLAY", "-WAYLAND_DISPLAY", "-SDL_VIDEODRIVER"};

// Frames the run's log says it played.
long PlayedFrames(const std::string& data) {
  const std::string log = ReadText(data + "/borer.log");
  std::smatch m;
  const std::regex played("Played ([0-9]+) frames");
  return std::regex_search(log, m, played) ? std::stol(m[1]) : -1;
}

}  // namespace

// A run without an end would go on for ever: that it ends by itself is the
// proof, so the wait allows for a busy machine.
TEST(PlayCommand, WithNoDisplayAndNoEndItSaysHowToRunOffscreenAndStops) {
  ScratchDir scratch("nodisplay");
  const std::string data = scratch / "data";
  BorerProcess play({"play", "--data-dir", data}, scratch, "play", kNoDisplay);
  ASSERT_TRUE(play.Wait(60)) << "it must not run on with nothing to show";
  EXPECT_EQ(play.exitCode(), 2);
  for (const char* m : {"no display", "SDL_VIDEODRIVER=offscreen borer play --seconds", "borer sim"})
    EXPECT_NE(play.err().find(m), std::string::npos) << play.err();
  EXPECT_FALSE(std::filesystem::exists(data)) << "nothing was started";
}

// Options with no command are play's; with --seconds and no display the run
// renders offscreen and ends.
TEST(PlayCommand, OptionsWithNoCommandPlayATimedRunOffscreen) {
  ScratchDir scratch("default-play");
  const std::string data = scratch / "data", shot = scratch / "shot.png";
  BorerProcess play({"--seconds", "0.5", "--fps", "30", "--width", "180", "--height", "320", "--screenshot", shot,
                     "--data-dir", data},
                    scratch, "play", kNoDisplay);
  ASSERT_TRUE(play.Wait(120));
  EXPECT_EQ(play.exitCode(), 0) << play.err();
  EXPECT_TRUE(std::filesystem::exists(shot));
  EXPECT_EQ(PlayedFrames(data), 15) << "half a second at 30 fixed frames a second";
}

// The real clock: a second of play has at most one frame per slot of the
// cap (and at least ten, as no frame counts for more than 0.1 s).
TEST(PlayCommand, TheWindowKeepsToItsFrameCap) {
  struct Case {
    std::vector<std::string> cap;
    long most;
  };
  const Case cases[] = {{{"--max-fps", "20"}, 21}, {{}, 61}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.most);
    ScratchDir scratch("framecap");
    const std::string data = scratch / "data";
    std::vector<std::string> args{"play", "--seconds", "1", "--width", "180", "--height", "320", "--data-dir", data};
    args.insert(args.end(), c.cap.begin(), c.cap.end());
    BorerProcess play(args, scratch, "play", {"SDL_VIDEODRIVER=offscreen"});
    ASSERT_TRUE(play.Wait(120));
    ASSERT_EQ(play.exitCode(), 0) << play.err();
    const long frames = PlayedFrames(data);
    EXPECT_LE(frames, c.most);
    EXPECT_GE(frames, 10);
  }
}

#endif
