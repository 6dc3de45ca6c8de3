// The game is a pure function of its frame rate, its configuration and its
// answers: two runs from fresh data folders agree on everything but the
// wall-clock time stamps. Held as a test because a frame-loop or physics
// speed-up that changed a single payment would show up here first.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/app/cli/AppTestSupport.h"

using app_test::ScratchDir;
using platform::Json;

namespace {

struct SimRun {
  app_test::RunResult result;
  Json summary;
  std::vector<Json> outbox;  ///< each line without its time stamp
};

SimRun RunIn(const ScratchDir& scratch, const std::vector<std::string>& args) {
  std::vector<std::string> all = args;
  all.insert(all.end(), {"--json", "--data-dir", scratch / "data"});
  SimRun run;
  run.result = app_test::RunBorer(all, scratch);
  run.summary = app_test::LastJsonLine(run.result.out);
  std::stringstream lines(app_test::ReadText(scratch / "data/outbox.jsonl"));
  std::string line;
  while (std::getline(lines, line)) {
    Json entry = Json::parse(line, nullptr, false);
    EXPECT_FALSE(entry.is_discarded()) << line;
    if (entry.is_object()) entry.erase("time");
    run.outbox.push_back(std::move(entry));
  }
  return run;
}

}  // namespace

TEST(Determinism, TwoRunsFromFreshFoldersGiveTheSameSummaryAndOutbox) {
  const std::vector<std::vector<std::string>> commands = {
      {"sim", "--seconds", "600"},
      {"sim", "--seconds", "600", "--fps", "144", "--strategy", "cheapest"},
  };
  for (const auto& command : commands) {
    std::string label;
    for (const auto& a : command) label += a + " ";
    ScratchDir first("determinism_a"), second("determinism_b");
    SimRun a, b;
    // The two runs at once: neither can lean on the other's timing.
    std::thread other([&] { b = RunIn(second, command); });
    a = RunIn(first, command);
    other.join();
    ASSERT_EQ(a.result.exitCode, 0) << label << a.result.err;
    ASSERT_EQ(b.result.exitCode, 0) << label << b.result.err;
    ASSERT_TRUE(a.summary.is_object()) << label << a.result.out;
    EXPECT_EQ(a.summary.dump(), b.summary.dump()) << label;
    EXPECT_GT(a.summary.value("money", 0.0) + a.summary.value("spent", 0.0), 0.0) << label << "nothing was earned";
    ASSERT_FALSE(a.outbox.empty()) << label;
    ASSERT_EQ(a.outbox.size(), b.outbox.size()) << label;
    for (size_t i = 0; i < a.outbox.size(); ++i) EXPECT_EQ(a.outbox[i].dump(), b.outbox[i].dump()) << label << i;
  }
}
