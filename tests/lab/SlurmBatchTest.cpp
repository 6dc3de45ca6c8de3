// The cluster sweep's pieces that need no cluster: the batch script run by
// bash as an array task would run it, the shell quoting of what the user
// typed, and reading what Slurm says of a job's tasks.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <sys/wait.h>

#include "lab/SlurmBatch.h"
#include "lab/SlurmClient.h"
#include "tests/lab/LabTestSupport.h"

namespace fs = std::filesystem;
using borer::lab::BatchRun;
using borer::lab::BatchScript;
using borer::lab::RunCommand;
using borer::lab::ShellQuote;
using borer::lab::SlurmClient;
using lab_test::ScratchDir;

namespace {

// Runs task `task` of `script` the way an array task does; its exit code.
int RunTask(const BatchScript& script, const std::string& task, const ScratchDir& scratch) {
  // The script is written out again on each call, so a test can run several tasks of one script in
  // the same folder.
  const std::string path = scratch / "batch.sh";
  app_test::WriteText(path, script.Text());
  // env sets the task index for this one child only, leaving the test's own environment as it was.
  const auto r = RunCommand({"env", "SLURM_ARRAY_TASK_ID=" + task, "bash", path});
  return r.status;
}

// A script with no tasks yet; the caller fills them in. The logs and failed folders are made here
// first, because the tests look in them for what the runs leave and one test plants a file there.
BatchScript ScriptIn(const ScratchDir& scratch) {
  fs::create_directories(scratch.path() / "logs");
  fs::create_directories(scratch.path() / "failed");
  BatchScript script;
  script.folder = scratch.path().string();
  script.submitCommand = {"sbatch", "--array=0-1", "x"};
  return script;
}

}  // namespace

TEST(SlurmBatch, WhatTheUserTypedReachesTheRunAsOneArgument) {
  // Each value goes through bash and must arrive byte for byte.
  const std::string values[] = {"plain",       "two words", "it's",     "$(touch pwned)", "`touch pwned`",
                                "a\"b\\c",     "semi;colon", "* glob ?", "new\nline",      "",
                                "'' '\\''"};
  ScratchDir scratch("quote");
  for (const std::string& value : values) {
    // printf '%s' adds nothing of its own, so the output equals the value only if the quoting kept
    // every byte and bash expanded nothing.
    const auto r = RunCommand({"bash", "-c", "printf '%s' " + ShellQuote(value)});
    EXPECT_EQ(r.status, 0) << value;
    EXPECT_EQ(r.out, value);
  }
  // Run inside the generated script as well, in the folder it names.
  BatchScript script = ScriptIn(scratch);
  // With bash -c the first argument after the command becomes $0, here the output file, and the
  // rest become $@. printf repeats its format for each argument, so the bar closes every value and
  // even the empty one leaves a trace: "plain|two words|".
  std::vector<std::string> argv = {"bash", "-c", "printf '%s|' \"$@\" >\"$0\"", (scratch / "args.txt")};
  for (const std::string& value : values) argv.push_back(value);
  script.tasks = {{BatchRun{"000", argv}}};
  ASSERT_EQ(RunTask(script, "0", scratch), 0);
  std::string expected;
  for (const std::string& value : values) expected += value + "|";
  EXPECT_EQ(app_test::ReadText(scratch / "args.txt"), expected);
  // Had a substitution in one of the values been executed, touch would have left this file, either
  // in the scratch folder or in the test's own working folder.
  EXPECT_FALSE(fs::exists(scratch.path() / "pwned"));
  EXPECT_FALSE(fs::exists("pwned"));
}

TEST(SlurmBatch, ATaskRunsItsRunsInOrderAndRecordsEachFailure) {
  ScratchDir scratch("task");
  BatchScript script = ScriptIn(scratch);
  const std::string order = scratch / "order.txt";
  // Each run leaves its id in two places: the shared order file shows the sequence across runs,
  // and its standard output should end up in that run's own log.
  auto append = [&](const std::string& id) {
    return BatchRun{id, {"bash", "-c", "echo " + id + " >>" + ShellQuote(order) + "; echo said " + id}};
  };
  BatchRun failing{"001", {"bash", "-c", "echo 001 >>" + ShellQuote(order) + "; exit 3"}};
  // $$ is the bash process itself, so the run dies by a signal instead of exiting. It writes
  // nothing to the order file, which is why 002 is absent from the expected sequence.
  BatchRun killed{"002", {"bash", "-c", "kill -SEGV $$"}};
  // Task 0 gets four runs with the two failures in the middle, so 003 shows that the task carries
  // on after them. Task 1 gets the single run 004.
  script.tasks = {{append("000"), failing, killed, append("003")}, {append("004")}};
  // A failure left by an earlier attempt goes once the run succeeds.
  app_test::WriteText(scratch / "failed/000", "exit 9\n");

  EXPECT_EQ(RunTask(script, "0", scratch), 1) << "a task with a failed run fails";
  EXPECT_EQ(app_test::ReadText(order), "000\n001\n003\n") << "the later runs still ran";
  EXPECT_FALSE(fs::exists(scratch.path() / "failed/000"));
  EXPECT_EQ(app_test::ReadText(scratch / "failed/001"), "exit 3\n");
  // A death by signal is recorded as such, with SIGSEGV being 11, and not as an exit code.
  EXPECT_EQ(app_test::ReadText(scratch / "failed/002"), "signal 11\n");
  EXPECT_EQ(app_test::ReadText(scratch / "logs/003.log"), "said 003\n");
  EXPECT_FALSE(fs::exists(scratch.path() / "logs/004.log")) << "task 0 runs only its own runs";

  EXPECT_EQ(RunTask(script, "1", scratch), 0);
  EXPECT_EQ(app_test::ReadText(scratch / "logs/004.log"), "said 004\n");
  // There are only tasks 0 and 1. An index outside them gives 2, distinct from the 1 of a task
  // whose runs failed.
  EXPECT_EQ(RunTask(script, "7", scratch), 2) << "a task index the array does not have";
}

TEST(SlurmBatch, RunsAreChunkedInOrder) {
  std::vector<BatchRun> runs;
  // The commands stay empty because only the ids and the grouping matter here.
  for (int i = 0; i < 7; ++i) runs.push_back({std::to_string(i), {}});
  // The last task takes what is left, so 7 runs at 3 per task give 3, 3, 1. A size above the
  // number of runs gives one task, and 0 is treated as 1.
  struct Case {
    size_t perTask;
    std::vector<size_t> sizes;
  } cases[] = {{1, {1, 1, 1, 1, 1, 1, 1}}, {3, {3, 3, 1}}, {7, {7}}, {10, {7}}, {0, {1, 1, 1, 1, 1, 1, 1}}};
  for (const Case& c : cases) {
    const auto tasks = borer::lab::ChunkRuns(runs, c.perTask);
    std::vector<size_t> sizes;
    std::string ids;
    for (const auto& t : tasks) {
      sizes.push_back(t.size());
      for (const auto& r : t) ids += r.id;
    }
    EXPECT_EQ(sizes, c.sizes) << "per task " << c.perTask;
    // Joining the ids across all tasks would expose a run that was lost, repeated or moved.
    EXPECT_EQ(ids, "0123456");
  }
}

TEST(SlurmClient, ReadsTaskStatesFromTheControllerAndTheAccounting) {
  // What `scontrol -o show job` prints: one line per task, or per range of
  // tasks still pending together.
  const std::string scontrol =
      "JobId=14 ArrayJobId=12 ArrayTaskId=2 JobName=borer-sweep JobState=COMPLETED Reason=None ExitCode=0:0\n"
      "JobId=13 ArrayJobId=12 ArrayTaskId=1 JobName=borer-sweep JobState=CANCELLED Reason=None ExitCode=0:15\n"
      "JobId=12 ArrayJobId=12 ArrayTaskId=4-5,7 JobName=borer-sweep JobState=PENDING Reason=JobHeldUser "
      "ExitCode=0:0\n"
      "JobId=15 ArrayJobId=12 ArrayTaskId=3 JobState=FAILED ExitCode=1:0\n";
  const auto fromCtl = SlurmClient::ParseScontrol(scontrol);
  // Three lines name one task each, and "4-5,7" expands to three more, which makes six entries
  // keyed by task index.
  ASSERT_EQ(fromCtl.size(), 6u);
  EXPECT_EQ(fromCtl.at(1).state, "CANCELLED");
  EXPECT_EQ(fromCtl.at(1).exitCode, "0:15");
  EXPECT_EQ(fromCtl.at(3).state, "FAILED");
  EXPECT_EQ(fromCtl.at(3).exitCode, "1:0");
  for (int i : {4, 5, 7}) EXPECT_EQ(fromCtl.at(i).state, "PENDING") << i;
  // Task 6 lies between the range and the single index, so it must not be filled in.
  EXPECT_FALSE(fromCtl.count(6));

  const std::string sacct =
      "12_0|COMPLETED|0:0\n12_1|CANCELLED by 0|0:15\n12_[4-5%2]|PENDING|0:0\n12_3|TIMEOUT|0:0\n";
  const auto fromAcct = SlurmClient::ParseSacct(sacct);
  // Tasks 0, 1 and 3 have their own lines and "[4-5%2]" adds two. The %2 is Slurm's limit on tasks
  // running at once, not an index.
  ASSERT_EQ(fromAcct.size(), 5u);
  // The accounting writes "CANCELLED by 0"; only the first word is kept, so both sources give the
  // same state.
  EXPECT_EQ(fromAcct.at(1).state, "CANCELLED");
  EXPECT_EQ(fromAcct.at(1).exitCode, "0:15");
  EXPECT_EQ(fromAcct.at(3).state, "TIMEOUT");
  EXPECT_EQ(fromAcct.at(5).state, "PENDING");

  // An error message instead of job lines yields an empty result, not a made-up task.
  EXPECT_TRUE(SlurmClient::ParseScontrol("slurm_load_jobs error: Invalid job id specified\n").empty());
}

TEST(SlurmSweepOptions, MisusedOptionsAreUsageErrorsNamingTheOption) {
  ScratchDir scratch("slurmopts");
  // A valid sweep on its own, so each refusal below comes from the options a case adds.
  const std::vector<std::string> grid = {"sweep", "--set", "GameManager.layerValue=100,150", "--seconds", "5",
                                         "--out", scratch / "sweep"};
  // The first three cases use cluster options without --slurm; the others have --slurm but a bad
  // value, such as 99 minutes in "1:99:00" or a relative path for --remote-borer.
  struct Case {
    std::vector<std::string> extra;
    std::string named;
  } cases[] = {
      {{"--wait"}, "--wait"},
      {{"--partition", "gpu"}, "--partition"},
      {{"--runs-per-task", "2"}, "--runs-per-task"},
      {{"--slurm", "--time", "90 minutes"}, "--time"},
      {{"--slurm", "--time", "1:99:00"}, "--time"},
      {{"--slurm", "--runs-per-task", "-1"}, "--runs-per-task"},
      {{"--slurm", "--remote-borer", "bin/borer"}, "--remote-borer"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = grid;
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    const auto r = app_test::RunBorer(args, scratch);
    EXPECT_EQ(r.exitCode, 2) << c.named << ": " << r.err;
    EXPECT_NE(r.err.find(c.named), std::string::npos) << r.err;
    // The refusal must come before any cluster files are written.
    EXPECT_FALSE(fs::exists(scratch.path() / "sweep" / "slurm")) << c.named;
  }
  // Collecting from a folder that was never made is a usage error too, and the message has to name
  // that folder.
  const auto none = app_test::RunBorer({"sweep", "--collect", scratch / "nothing"}, scratch);
  EXPECT_EQ(none.exitCode, 2);
  EXPECT_NE(none.err.find("nothing"), std::string::npos) << none.err;
}
