// Which libraries borer loads, as a process: the headless commands and
// --version map neither the window's libraries nor libcurl; `play` opens the
// window module beside the program, and a program without one says so.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/app/cli/ProcessSupport.h"

using app_test::BorerProcess;
using app_test::EnvChanges;
using app_test::ProgramPath;
using app_test::ScratchDir;

namespace {

// The dynamic loader's trace of every library it maps goes to standard error.
const EnvChanges kLoaderTrace = {"LD_DEBUG=files", "-DISPLAY", "-WAYLAND_DISPLAY", "SDL_VIDEODRIVER=offscreen"};

// Libraries only the window or a web request needs.
const char* const kWindowAndWebLibraries[] = {"libSDL2", "libGL", "libimgui", "borer-window.so", "libcurl",
                                              "libX11", "libwayland"};

bool Mapped(const std::string& trace, const std::string& library) {
  return trace.find("file=" + library) != std::string::npos;
}

}  // namespace

TEST(WindowModule, HeadlessCommandsLoadNeitherTheWindowNorLibcurl) {
  ScratchDir scratch("headless-libs");
  const std::string data = scratch / "data";
  const std::vector<std::vector<std::string>> commands = {
      {"--version"},
      {"sim", "--seconds", "0.034", "--json", "--data-dir", data},
      {"play", "--width", "5"},  // refused before the window is needed
  };
  for (const auto& args : commands) {
    SCOPED_TRACE(args[0] + (args.size() > 1 ? " " + args[1] : ""));
    BorerProcess run(args, scratch, "run", kLoaderTrace);
    ASSERT_TRUE(run.Wait(120));
    EXPECT_EQ(run.exitCode(), args[0] == "play" ? 2 : 0) << run.err();
    const std::string trace = run.err();
    ASSERT_TRUE(Mapped(trace, "libc.so.6")) << "the loader's trace is missing: " << trace.substr(0, 400);
    for (const char* library : kWindowAndWebLibraries) EXPECT_FALSE(Mapped(trace, library)) << library;
  }
}

#ifdef BORER_EXE_HAS_WINDOW

TEST(WindowModule, PlayOpensTheModuleBesideTheProgram) {
  ScratchDir scratch("play-libs");
  BorerProcess play({"play", "--seconds", "0.1", "--width", "180", "--height", "320", "--data-dir", scratch / "data"},
                    scratch, "play", kLoaderTrace);
  ASSERT_TRUE(play.Wait(120));
  EXPECT_EQ(play.exitCode(), 0) << play.err().substr(0, 2000);
  const std::string module = (std::filesystem::path(BORER_EXE).parent_path() / "borer-window.so").string();
  EXPECT_TRUE(Mapped(play.err(), module)) << "expected " << module;
  EXPECT_TRUE(Mapped(play.err(), "libSDL2-2.0.so.0"));
  EXPECT_FALSE(Mapped(play.err(), "libcurl")) << "no request is made in a tenth of a second of play";
}

// A copy of the program alone in a folder: no module anywhere it looks.
TEST(WindowModule, AProgramWithoutItsModuleSaysSoAndStillRunsHeadless) {
  ScratchDir scratch("no-module");
  const std::filesystem::path bin = scratch.path() / "prefix" / "bin";
  std::filesystem::create_directories(bin);
  const std::string exe = (bin / "borer").string();
  std::filesystem::copy_file(BORER_EXE, exe);
  const EnvChanges env = {"BORER_ASSETS=" BORER_SOURCE_DIR "/assets", "SDL_VIDEODRIVER=offscreen"};
  struct Case {
    std::vector<std::string> args;
    int code;
    std::vector<std::string> said;  // on standard error
  };
  const std::string data = scratch / "data";
  const Case cases[] = {
      {{"play", "--seconds", "0.1", "--data-dir", data},
       1,
       {"borer play: the window front end (borer-window.so) is not installed",
        (scratch.path() / "prefix" / "lib" / "borer" / "borer-window.so").string(), (bin / "borer-window.so").string()}},
      {{"play", "--height", "10"}, 2, {"--height"}},
      {{"sim", "--seconds", "0.5", "--json", "--data-dir", data}, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    BorerProcess run(ProgramPath{exe}, c.args, scratch, "run", env);
    ASSERT_TRUE(run.Wait(120));
    EXPECT_EQ(run.exitCode(), c.code) << run.err();
    for (const std::string& s : c.said) EXPECT_NE(run.err().find(s), std::string::npos) << s << " in: " << run.err();
  }
}

#endif
