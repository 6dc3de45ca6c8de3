// `make run`'s script: before each step that takes a while (a window, a
// simulation, an offscreen picture) it says what it is doing, so a slow
// machine never looks hung. A stand-in for the program records each call.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/app/cli/AppTestSupport.h"

using app_test::Quote;
using app_test::ReadText;
using app_test::ScratchDir;
using app_test::WriteText;

namespace fs = std::filesystem;

namespace {

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace

TEST(RunScript, SaysWhatItDoesBeforeEachLongStep) {
  struct Case {
    const char* name;
    const char* display;  // the environment's display variables
    std::vector<std::string> calls;     // the program's commands, in order (their first words)
    std::vector<std::string> mentions;  // what the line before each call names
  } cases[] = {
      {"with a display", "DISPLAY=:0", {"play"}, {"window"}},
      // (The script's quick question, `play --help`, is asked quietly.)
      {"headless", "", {"sim", "play --seconds"}, {"sim --seconds 120", "offscreen"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir scratch("runscript");
    fs::create_directories(scratch / "build");
    // Each call prints a marker beside the script's own lines (on standard error, which
    // the script leaves on the terminal for every step).
    const std::string stand_in = scratch / "build/borer";
    WriteText(stand_in, "#!/bin/sh\necho \"CALL $*\" >&2\n");
    ASSERT_EQ(::chmod(stand_in.c_str(), 0755), 0);
    const std::string out = scratch / "out.txt";
    const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY " + std::string(c.display) + " sh " +
                                Quote(std::string(BORER_SOURCE_DIR) + "/app/cli/run.sh") + " " +
                                Quote(scratch / "build") + " >" + Quote(out) + " 2>&1 </dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const std::vector<std::string> lines = Lines(ReadText(out));
    std::vector<std::string> calls;
    for (size_t i = 0; i < lines.size(); ++i) {
      if (lines[i].rfind("CALL ", 0) != 0) continue;
      const std::string call = lines[i].substr(5);
      const size_t n = calls.size();
      calls.push_back(call);
      ASSERT_LT(n, c.calls.size()) << ReadText(out);
      EXPECT_EQ(call.rfind(c.calls[n], 0), 0u) << call;
      ASSERT_GT(i, 0u) << "nothing said before " << call;
      EXPECT_EQ(lines[i - 1].rfind("CALL ", 0), std::string::npos) << "nothing said before " << call;
      EXPECT_NE(lines[i - 1].find(c.mentions[n]), std::string::npos) << lines[i - 1];
    }
    EXPECT_EQ(calls.size(), c.calls.size()) << ReadText(out);
  }
}
