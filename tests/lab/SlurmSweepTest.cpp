// `borer sweep --slurm` on a real one-node Slurm cluster started for these
// tests (munged, slurmctld and slurmd from Debian's packages, everything in a
// scratch folder): the cluster's runs.csv is the local one byte for byte, and
// a cancelled task is reported by --collect until --resume has rerun it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "lab/SlurmClient.h"
#include "tests/lab/LabTestSupport.h"

namespace fs = std::filesystem;
using borer::lab::RunCommand;
using lab_test::RunBorer;
using lab_test::ScratchDir;

namespace {

// Built from the source folder set at compile time, so the tests can start from any working
// directory.
const std::string kClusterScript = std::string(BORER_SOURCE_DIR) + "/tests/support/slurm_cluster.sh";

// The suite shares one cluster. Without root nothing is started and the tests are skipped; if the
// start fails, each test fails with the script's error output; otherwise SLURM_CONF points every
// command at this cluster.
class SlurmSweep : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (::geteuid() != 0) return;  // the test cluster runs its daemons as root
    cluster_ = new ScratchDir("slurm");
    const auto r = RunCommand({"bash", kClusterScript, "start", cluster_->path().string()});
    if (r.status == 0) {
      // The start script prints the path of the configuration file. Its trailing newline has to
      // go, or it would become part of the path in SLURM_CONF.
      std::string conf = r.out;
      while (!conf.empty() && conf.back() == '\n') conf.pop_back();
      ::setenv("SLURM_CONF", conf.c_str(), 1);
      up_ = true;
    } else {
      // Only stored here; SetUp reports it with each test.
      startError_ = r.err;
    }
  }
  static void TearDownTestSuite() {
    // The stop also runs after a failed start, when some daemons may be up, and it comes before
    // the delete because it is handed the scratch folder.
    if (cluster_) RunCommand({"bash", kClusterScript, "stop", cluster_->path().string()});
    ::unsetenv("SLURM_CONF");
    delete cluster_;
    cluster_ = nullptr;
  }
  void SetUp() override {
    // The skip has to come before the assertion: without root up_ is false as well, and the test
    // would fail instead.
    if (::geteuid() != 0) GTEST_SKIP() << "the one-node test cluster needs root (SlurmUser=root)";
    ASSERT_TRUE(up_) << "the test cluster did not start: " << startError_;
  }

  // Two layer values, two amounts of money and two strategies make eight runs, 000 to 007. Each
  // sweep of the first test uses this same grid, so their tables can be compared and --resume
  // finds the grid it started with.
  static std::vector<std::string> Grid(const std::string& out, std::vector<std::string> extra) {
    std::vector<std::string> args = {"sweep",      "--set",     "GameManager.layerValue=100,150",
                                     "--set",      "GameManager.money=4000,9000",
                                     "--strategy", "cheapest,refine-first",
                                     "--seconds",  "30",        "--until", "refine=2", "--out", out};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
  }

  static ScratchDir* cluster_;
  static bool up_;
  static std::string startError_;
};

ScratchDir* SlurmSweep::cluster_ = nullptr;
bool SlurmSweep::up_ = false;
std::string SlurmSweep::startError_;

// The job id `borer sweep --slurm` printed ("submitted job 12: ...").
std::string JobId(const std::string& out) {
  const std::string marker = "submitted job ";
  const size_t at = out.find(marker);
  if (at == std::string::npos) return "";
  const size_t from = at + marker.size();
  // For "submitted job 12: ..." the number starts at 14 and the colon is at 16, so two characters
  // are taken. Without a colon the count is huge and substr takes the rest of the text.
  return out.substr(from, out.find(':', from) - from);
}

// -h drops the header, so empty output means no task is pending, running, completing or suspended.
// A failing squeue counts as gone too, since it rejects the id of a job that Slurm has already
// forgotten.
bool JobGone(const std::string& job) {
  const auto r = RunCommand({"squeue", "-h", "-r", "-j", job, "-t", "PD,R,CG,S", "-o", "%T"});
  return r.status != 0 || r.out.empty();
}

}  // namespace

TEST_F(SlurmSweep, ClusterRunsMatchTheLocalSweepAndACancelledTaskIsRerunByResume) {
  ScratchDir scratch("slurmsweep");
  const std::string local = scratch / "local", cluster = scratch / "cluster", held = scratch / "held";

  const auto l = RunBorer(Grid(local, {"--jobs", "4"}), scratch);
  ASSERT_EQ(l.exitCode, 0) << l.err;
  const std::string expected = app_test::ReadText(local + "/runs.csv");
  // Every later table is compared with this one, so an empty one must not get through.
  ASSERT_FALSE(expected.empty());

  // --wait follows the job to its end and assembles the table.
  const auto c = RunBorer(Grid(cluster, {"--slurm", "--runs-per-task", "3", "--wait"}), scratch);
  ASSERT_EQ(c.exitCode, 0) << c.out << c.err;
  EXPECT_FALSE(JobId(c.out).empty()) << c.out;
  EXPECT_EQ(app_test::ReadText(cluster + "/runs.csv"), expected);
  ASSERT_TRUE(fs::exists(cluster + "/slurm/sweep-1.sh"));

  // Held at submission, so task 1 can be cancelled before anything runs.
  const auto h = RunBorer(Grid(held, {"--slurm", "--runs-per-task", "2", "--sbatch-arg=--hold"}), scratch);
  ASSERT_EQ(h.exitCode, 0) << h.err;
  const std::string job = JobId(h.out);
  ASSERT_FALSE(job.empty()) << h.out;
  // At two runs a task the eight runs fill tasks 0 to 3, and task 1 holds runs 002 and 003.
  ASSERT_EQ(RunCommand({"scancel", job + "_1"}).status, 0);
  // Released only after the cancel; the other way round task 1 could already have started.
  ASSERT_EQ(RunCommand({"scontrol", "release", job}).status, 0);
  ASSERT_TRUE(app_test::WaitFor([&] { return JobGone(job); }, 600)) << "job " << job << " did not end";

  const auto collected = RunBorer({"sweep", "--collect", held}, scratch);
  EXPECT_EQ(collected.exitCode, 1) << "unfinished runs keep --collect failing";
  for (const char* run : {"run 002 not finished", "run 003 not finished"})
    EXPECT_NE(collected.err.find(run), std::string::npos) << collected.err;
  EXPECT_NE(collected.err.find("task 1 of job " + job), std::string::npos) << collected.err;
  // Run 000 belongs to task 0, which was left to run.
  EXPECT_EQ(collected.err.find("run 000 not finished"), std::string::npos) << collected.err;
  EXPECT_NE(collected.out.find("6 finished, 2 not finished"), std::string::npos) << collected.out;
  // Taken before the resume, so a rerun of this finished run would show as a newer time.
  const auto finishedAt = fs::last_write_time(held + "/runs/000/result.json");

  const auto resumed = RunBorer(Grid(held, {"--slurm", "--resume", "--wait"}), scratch);
  ASSERT_EQ(resumed.exitCode, 0) << resumed.out << resumed.err;
  // Two unfinished runs give two tasks, as --runs-per-task is not passed this time.
  EXPECT_NE(resumed.out.find("2 runs in 2 array tasks"), std::string::npos) << "only the unfinished runs: "
                                                                              << resumed.out;
  EXPECT_EQ(fs::last_write_time(held + "/runs/000/result.json"), finishedAt) << "a finished run was rerun";
  // After the resume the table must equal the local one, with no trace of the cancelled task.
  EXPECT_EQ(app_test::ReadText(held + "/runs.csv"), expected);
  EXPECT_EQ(RunBorer({"sweep", "--collect", held}, scratch).exitCode, 0);
}

TEST_F(SlurmSweep, ACohortOnTheClusterGivesTheLocalTablesAndPercentiles) {
  ScratchDir scratch("slurmcohort");
  const std::string local = scratch / "local", cluster = scratch / "cluster";
  // One amount of money, one strategy, two reactions and three players make six runs.
  const std::vector<std::string> cohort = {"sweep",      "--set",      "GameManager.money=4000", "--strategy",
                                           "cheapest",   "--reaction", "0,3",                    "--players",
                                           "3",          "--seconds",  "30",                     "--until",
                                           "refine=2",   "--every",    "5"};
  // Copies the shared arguments on each call, so both sweeps differ only in their folder and in
  // how they are run.
  auto with = [&](const std::string& out, std::vector<std::string> extra) {
    std::vector<std::string> args = cohort;
    args.insert(args.end(), {"--out", out});
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
  };
  const auto l = RunBorer(with(local, {"--jobs", "4"}), scratch);
  ASSERT_EQ(l.exitCode, 0) << l.err;
  const auto c = RunBorer(with(cluster, {"--slurm", "--runs-per-task", "2", "--wait"}), scratch);
  ASSERT_EQ(c.exitCode, 0) << c.out << c.err;
  // Six runs at two a task.
  EXPECT_NE(c.out.find("6 runs in 3 array tasks"), std::string::npos) << c.out;
  EXPECT_EQ(app_test::ReadText(cluster + "/runs.csv"), app_test::ReadText(local + "/runs.csv"));
  const std::string percentiles = app_test::ReadText(local + "/percentiles.csv");
  // Makes sure the milestone is in the local table, so that the comparison below covers it.
  EXPECT_NE(percentiles.find("time_to_refine_2"), std::string::npos) << percentiles;
  EXPECT_EQ(app_test::ReadText(cluster + "/percentiles.csv"), percentiles);
}
