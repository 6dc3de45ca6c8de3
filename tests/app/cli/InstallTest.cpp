// The installed program runs from anywhere: it finds its assets beside itself,
// not in the folders it was built from.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/app/cli/AppTestSupport.h"

using app_test::Quote;
using app_test::ReadText;
using app_test::ScratchDir;

namespace fs = std::filesystem;

namespace {

struct Outcome {
  int exitCode = -1;
  std::string out, err;
};

// Runs `command` from `cwd` with no BORER_ASSETS in its environment.
Outcome Shell(const std::string& command, const ScratchDir& scratch, const fs::path& cwd) {
  const std::string out = scratch / "out.txt", err = scratch / "err.txt";
  const std::string full = "cd " + Quote(cwd.string()) + " && env -u BORER_ASSETS " + command + " >" + Quote(out) +
                           " 2>" + Quote(err) + " </dev/null";
  const int status = std::system(full.c_str());
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadText(out), ReadText(err)};
}

}  // namespace

TEST(Install, MovedInstallRunsFromAnotherFolder) {
  ScratchDir scratch("install");
  const fs::path stage = scratch.path() / "stage";
  Outcome installed = Shell("cmake --install " + Quote(BORER_BINARY_DIR) + " --prefix " + Quote(stage.string()),
                            scratch, scratch.path());
  ASSERT_EQ(installed.exitCode, 0) << installed.err;
  ASSERT_TRUE(fs::is_regular_file(stage / "bin" / "borer"));
  ASSERT_TRUE(fs::is_regular_file(stage / "share" / "borer" / "config.json"));

  // Moved, so no path known at build or install time can serve.
  const fs::path moved = scratch.path() / "elsewhere" / "prefix";
  fs::create_directories(moved.parent_path());
  fs::rename(stage, moved);
  const fs::path away = scratch.path() / "away";
  fs::create_directories(away);
  const std::string borer = Quote((moved / "bin" / "borer").string());
  const std::string data = Quote((scratch.path() / "data").string());

  Outcome run = Shell(borer + " sim --seconds 1 --json --data-dir " + data, scratch, away);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.out.find('{'), std::string::npos) << "a JSON summary: " << run.out;

  // An explicit folder wins over the one beside the program, even when it
  // lacks the assets: the error names it.
  const fs::path empty = scratch.path() / "empty";
  fs::create_directories(empty);
  Outcome wrong = Shell(borer + " sim --seconds 1 --json --assets " + Quote(empty.string()) + " --data-dir " + data,
                        scratch, away);
  EXPECT_NE(wrong.exitCode, 0);
  EXPECT_NE(wrong.err.find(empty.string()), std::string::npos) << wrong.err;

  // The program alone, without its share folder, names the folders it tried.
  const fs::path lone = scratch.path() / "lone" / "bin";
  fs::create_directories(lone);
  fs::copy_file(moved / "bin" / "borer", lone / "borer");
  fs::permissions(lone / "borer", fs::perms::owner_all);
  Outcome alone = Shell(Quote((lone / "borer").string()) + " sim --seconds 1 --json --data-dir " + data, scratch, away);
  EXPECT_NE(alone.exitCode, 0);
  EXPECT_NE(alone.err.find((lone.parent_path() / "share" / "borer").string()), std::string::npos) << alone.err;
  EXPECT_NE(alone.err.find((lone / "assets").string()), std::string::npos) << alone.err;
}
