// `borer sweep` as the program: the same table for any number of jobs, a
// crash that costs one run, a killed sweep that resumes without rerunning
// what finished, and the checks that stop a sweep before it starts.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include <sys/stat.h>

#include "tests/lab/LabTestSupport.h"

namespace fs = std::filesystem;
using lab_test::ReadCsvOrFail;
using lab_test::RunBorer;
using lab_test::ScratchDir;
using platform::Json;

namespace {

// How long a sweep may take before a test calls it hung: far above what these sweeps take even
// under the sanitizers on a loaded machine, so only a hang reaches it (the test's own limit is
// 1,200 s).
constexpr double kRunsGuard = 600;

// Two layer values times two strategies make four runs. Only the folder and the number of jobs
// differ between callers, plus whatever `extra` adds at the end.
std::vector<std::string> SweepArgs(const std::string& out, const std::string& jobs,
                                   const std::vector<std::string>& extra = {}) {
  std::vector<std::string> args = {"sweep", "--set", "GameManager.layerValue=100,200", "--set",
                                   "GameManager.money=4500", "--strategy",
                                   "cheapest,refine-first", "--seconds", "40", "--every", "5", "--until",
                                   "refine=2", "--out", out, "--jobs", jobs};
  args.insert(args.end(), extra.begin(), extra.end());
  return args;
}

// Polled while a sweep is writing, so it goes by what is on disk: a run counts once its folder
// holds result.json and the name no longer marks it as staging. A runs folder that does not exist
// yet sets ec and gives 0 instead of throwing.
size_t FinishedRuns(const fs::path& dir) {
  size_t n = 0;
  std::error_code ec;
  for (fs::directory_iterator it(dir / "runs", ec), end; !ec && it != end; it.increment(ec))
    if (it->path().filename().string().find("staging") == std::string::npos &&
        fs::exists(it->path() / "result.json"))
      ++n;
  return n;
}

// Tells whether a file was written again: writing in place moves the modification time, and a new
// file renamed over the old one brings another inode.
struct FileStamp {
  ino_t inode;
  long long mtimeNs;
  bool operator==(const FileStamp& o) const { return inode == o.inode && mtimeNs == o.mtimeNs; }
};

FileStamp Stamp(const fs::path& file) {
  // Zeroed first, so a file that cannot be read gets inode 0 and time 0 and does not match the
  // stamp of a real one.
  struct stat st {};
  ::stat(file.c_str(), &st);
  // Seconds and nanoseconds are joined into one number: 5 s and 20 ns give 5000000020.
  return {st.st_ino, static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec};
}

}  // namespace

TEST(Sweep, TheRunsTableIsTheSameForOneJobAndForFour) {
  ScratchDir scratch("sweepjobs");
  const std::string one = scratch / "one", four = scratch / "four";
  auto r1 = RunBorer(SweepArgs(one, "1"), scratch);
  ASSERT_EQ(r1.exitCode, 0) << r1.err;
  auto r4 = RunBorer(SweepArgs(four, "4"), scratch);
  ASSERT_EQ(r4.exitCode, 0) << r4.err;

  const std::string table = app_test::ReadText(one + "/runs.csv");
  // The order in which four parallel runs finish must not show in the table.
  EXPECT_EQ(table, app_test::ReadText(four + "/runs.csv"));
  const auto t = ReadCsvOrFail(one + "/runs.csv");
  ASSERT_EQ(t.rows.size(), 4u);
  // The last option varies fastest, so both strategies of layer value 100 come before those of
  // 200.
  const std::vector<std::pair<std::string, std::string>> grid = {
      {"100", "cheapest"}, {"100", "refine-first"}, {"200", "cheapest"}, {"200", "refine-first"}};
  for (size_t i = 0; i < grid.size(); ++i) {
    const auto& row = t.rows[i];
    SCOPED_TRACE(row[0]);
    EXPECT_EQ(row[t.Column("GameManager.layerValue")], grid[i].first);
    EXPECT_EQ(row[t.Column("strategy")], grid[i].second);
    EXPECT_EQ(row[t.Column("status")], "ok");
    // Each row is what its run published.
    auto record = platform::ParseJson(app_test::ReadText(one + "/runs/" + row[0] + "/result.json"));
    ASSERT_TRUE(record);
    const Json& summary = (*record)["summary"];
    // The table's text must be the plain integer from result.json, without decimals or grouping.
    EXPECT_EQ(row[t.Column("money")], std::to_string(summary["money"].get<long long>()));
    EXPECT_EQ(row[t.Column("refine_level")], std::to_string(summary["refineLevel"].get<int>()));
    // The timelines are compared as well, since runs.csv holds only one row for each run.
    EXPECT_EQ(app_test::ReadText(one + "/runs/" + row[0] + "/timeline.csv"),
              app_test::ReadText(four + "/runs/" + row[0] + "/timeline.csv"));
    EXPECT_EQ(row[t.Column("GameManager.money")], "4500");
    // Refine 2 costs 4000 of the 4500: refine-first buys it in the first frame.
    if (grid[i].second == "refine-first") {
      // One frame of 1/60 s, written with six decimals.
      EXPECT_EQ(row[t.Column("time_to_refine_2")], "0.016667");
    }
  }
}

TEST(Sweep, AKilledSweepResumesWithoutRerunningFinishedRuns) {
  ScratchDir scratch("sweepresume");
  const std::string dir = scratch / "sweep";
  // Three layer values times two strategies make six runs. --jobs is left out because the two
  // starts use different numbers.
  const std::vector<std::string> args = {"sweep", "--set", "GameManager.layerValue=100,150,200", "--strategy",
                                         "none,cheapest", "--seconds", "400", "--out", dir};
  std::vector<std::string> first = args;
  first.insert(first.end(), {"--jobs", "2"});
  const pid_t sweep = lab_test::StartBorer(first, scratch / "first.log");
  // Waits for two finished runs, so that the resume has something to keep; the long game time
  // leaves others unfinished.
  ASSERT_TRUE(app_test::WaitFor([&] { return FinishedRuns(dir) >= 2; }, kRunsGuard))
      << app_test::ReadText(scratch / "first.log");
  // The children must be listed before the kill: once the sweep is dead they get another parent
  // and can no longer be found through it.
  const auto running = lab_test::ChildrenOf(sweep);
  ::kill(sweep, SIGKILL);
  EXPECT_NE(lab_test::WaitFor(sweep, 30), -1);
  // Its runs go with it rather than finish behind its back.
  for (pid_t child : running)
    EXPECT_TRUE(app_test::WaitFor([&] { return !fs::exists("/proc/" + std::to_string(child) + "/cmdline") ||
                                              app_test::ReadText("/proc/" + std::to_string(child) + "/stat")
                                                      .find(") Z") != std::string::npos; },
                                  30));

  // Counted once the runs are gone, so the number cannot grow before the resume reads the folder.
  // If all six had finished, the resume would have nothing left to do.
  const size_t finished = FinishedRuns(dir);
  ASSERT_LT(finished, 6u) << "killed before the end";
  std::map<std::string, FileStamp> stamps;
  for (const auto& e : fs::directory_iterator(fs::path(dir) / "runs"))
    if (e.path().filename().string().find("staging") == std::string::npos && fs::exists(e.path() / "result.json"))
      stamps[e.path().filename().string()] = Stamp(e.path() / "result.json");
  // The loop above applies the same rule as FinishedRuns; a difference would mean the folder was
  // still changing.
  ASSERT_EQ(stamps.size(), finished);

  std::vector<std::string> again = args;
  // Three jobs instead of two: the number of jobs is not part of the grid, so the resume has to
  // accept it.
  again.insert(again.end(), {"--jobs", "3", "--resume"});
  auto r = RunBorer(again, scratch);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("(" + std::to_string(finished) + " before this start)"), std::string::npos) << r.out;
  const auto t = ReadCsvOrFail(dir + "/runs.csv");
  ASSERT_EQ(t.rows.size(), 6u);
  for (const auto& row : t.rows) EXPECT_EQ(row[t.Column("status")], "ok") << row[0];
  // Each run finished before the kill must still have the very same result file.
  for (const auto& [id, stamp] : stamps)
    EXPECT_TRUE(Stamp(fs::path(dir) / "runs" / id / "result.json") == stamp) << id << " was run again";
  // Folders of runs cut short by the kill must be cleared away or completed by the resume.
  for (const auto& e : fs::directory_iterator(fs::path(dir) / "runs"))
    EXPECT_EQ(e.path().filename().string().find("staging"), std::string::npos) << "left behind: " << e.path();
}

TEST(Sweep, ACrashedRunCostsThatRunAloneAndIsReportedWithItsStatus) {
  ScratchDir scratch("sweepcrash");
  const std::string dir = scratch / "sweep";
  // Three jobs for three runs let all of them run at once, so the kill hits one while the others
  // are at work.
  const std::vector<std::string> args = {"sweep", "--set", "GameManager.money=1000,2000,3000", "--seconds", "900",
                                         "--out", dir, "--jobs", "3"};
  const pid_t sweep = lab_test::StartBorer(args, scratch / "sweep.log");
  // The run whose result folder ends in 001, once it runs the program (a
  // child that has not started it yet still shows the sweep's command line).
  pid_t victim = 0;
  ASSERT_TRUE(app_test::WaitFor(
      [&] {
        // The arguments in cmdline are separated by null bytes, but the folder lies within a
        // single argument, so a plain search finds it.
        for (pid_t child : lab_test::ChildrenOf(sweep))
          if (app_test::ReadText("/proc/" + std::to_string(child) + "/cmdline").find("runs/001") != std::string::npos)
            victim = child;
        return victim != 0;
      },
      60))
      << app_test::ReadText(scratch / "sweep.log");
  ::kill(victim, SIGKILL);
  const int status = lab_test::WaitFor(sweep, kRunsGuard);
  // The sweep must end by itself with an exit code; only its run was killed.
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 1) << "some run failed";
  const std::string log = app_test::ReadText(scratch / "sweep.log");
  EXPECT_NE(log.find("run 001 failed (signal 9)"), std::string::npos) << log;

  auto t = ReadCsvOrFail(dir + "/runs.csv");
  ASSERT_EQ(t.rows.size(), 3u);
  EXPECT_EQ(t.rows[0][t.Column("status")], "ok");
  EXPECT_EQ(t.rows[1][t.Column("status")], "signal 9");
  // A run without a result leaves the cell empty; a 0 would read as a real amount.
  EXPECT_EQ(t.rows[1][t.Column("money")], "");
  EXPECT_EQ(t.rows[2][t.Column("status")], "ok");

  // The same grid again with --resume: the two good runs are kept and the failed one counts as
  // unfinished.
  auto r = RunBorer({"sweep", "--set", "GameManager.money=1000,2000,3000", "--seconds", "900", "--out", dir,
                     "--resume"},
                    scratch);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("(2 before this start)"), std::string::npos) << "only the failed run ran again: " << r.out;
  t = ReadCsvOrFail(dir + "/runs.csv");
  EXPECT_EQ(t.rows[1][t.Column("status")], "ok");
  EXPECT_EQ(t.rows[1][t.Column("money")].empty(), false);
}

TEST(Sweep, MistakesStopTheSweepBeforeAnyRunStarts) {
  ScratchDir scratch("sweeperr");
  const std::string taken = scratch / "taken";
  // A real sweep of one run, needed by the two cases below that point at a folder already in use.
  ASSERT_EQ(RunBorer({"sweep", "--seconds", "1", "--out", taken}, scratch).exitCode, 0);
  struct Case {
    std::vector<std::string> args;
    const char* fragment;
  };
  const std::string fresh = scratch / "fresh";
  // All but the last two cases aim at `fresh`, which must never appear. 3000000000 is refused
  // because it is above 2147483647, the largest 32-bit int.
  const Case cases[] = {
      {{"--set", "GameManager.layerValu=1,2", "--out", fresh}, "unknown key \"GameManager.layerValu\""},
      {{"--set", "GameManager.layerValue=100,abc", "--out", fresh}, "\"GameManager.layerValue\" must be an integer"},
      {{"--set", "GameManager.money=1,3000000000", "--out", fresh}, "\"GameManager.money\" must be a whole number"},
      {{"--set", "GameManager.money=1", "--set", "GameManager.money=2", "--out", fresh}, "given twice"},
      {{"--strategy", "cheapest,bogus", "--out", fresh}, "--strategy \"bogus\" is not one of"},
      {{"--until", "refine", "--out", fresh}, "--until \"refine\" must be NAME=N"},
      {{"--every", "-1", "--out", fresh}, "--every: must be"},
      {{"--fps", "0", "--out", fresh}, "--fps: must be"},
      {{"--out", taken}, "already holds a sweep: add --resume"},
      {{"--seconds", "2", "--out", taken, "--resume"}, "holds a sweep of another grid"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"sweep", "--seconds", "1"};
    // The --resume case brings its own --seconds, so the common one is dropped rather than given
    // twice. Its 2 against the 1 used for `taken` is what makes the grid another one.
    if (c.args.size() > 2 && c.args[c.args.size() - 1] == "--resume") args = {"sweep"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    auto r = RunBorer(args, scratch);
    EXPECT_EQ(r.exitCode, 2) << c.fragment;
    EXPECT_NE(r.err.find(c.fragment), std::string::npos) << c.fragment << " gave: " << r.err;
    // The refusal has to come before the output folder is made, not only before the first run.
    EXPECT_FALSE(fs::exists(fresh)) << c.fragment;
  }
  EXPECT_EQ(ReadCsvOrFail(taken + "/runs.csv").rows.size(), 1u) << "the sweep there is untouched";
}

TEST(Sweep, AStopSignalStopsItsRunsWithoutCountingThemFailed) {
  ScratchDir scratch("sweepstop");
  const std::string dir = scratch / "sweep";
  const pid_t sweep = lab_test::StartBorer(
      {"sweep", "--set", "GameManager.money=1,2,3", "--seconds", "100000", "--out", dir, "--jobs", "2"},
      scratch / "sweep.log");
  // Filled by the wait below and used again after the stop to check that these very processes are
  // gone.
  std::vector<pid_t> runs;
  ASSERT_TRUE(app_test::WaitFor(
      [&] {
        // Each poll starts from an empty list, or a child seen twice would be counted as two runs.
        runs.clear();
        for (pid_t child : lab_test::ChildrenOf(sweep))
          if (app_test::ReadText("/proc/" + std::to_string(child) + "/cmdline").find("--result-dir") !=
              std::string::npos)
            runs.push_back(child);
        // Two jobs allow two runs at a time, so the third has not started when the signal is sent.
        return runs.size() == 2;
      },
      60));
  ::kill(sweep, SIGTERM);
  const int status = lab_test::WaitFor(sweep, kRunsGuard);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  // The sweep catches the signal and exits normally with 128 + 15 = 143, the code a shell gives
  // for a program ended by that signal.
  EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTERM);
  const std::string log = app_test::ReadText(scratch / "sweep.log");
  EXPECT_NE(log.find("stopped by signal 15 with 0 of 3 runs finished; --resume finishes it"), std::string::npos)
      << log;
  // Signal 0 delivers nothing and only asks whether the process exists. One that has ended but was
  // not collected would still answer, so the sweep must have waited for its runs as well.
  for (pid_t run : runs) EXPECT_NE(::kill(run, 0), 0) << "run " << run << " was stopped with the sweep";
  const auto t = ReadCsvOrFail(dir + "/runs.csv");
  ASSERT_EQ(t.rows.size(), 3u);
  // The two interrupted runs read the same as the one that never started, so --resume will take up
  // all three.
  for (const auto& row : t.rows) EXPECT_EQ(row[t.Column("status")], "not run") << row[0];
  // is_empty throws on a missing path, so the folder must exist and hold nothing.
  EXPECT_TRUE(fs::is_empty(fs::path(dir) / "failed"));
}
