/*
 * Sends a sweep's unfinished runs to a Slurm cluster as one job array and gathers their results
 * later. RunSlurmSweep writes the batch script, submits it and then records in the sweep folder
 * which run ids went to which array task. Those job records link the two halves: a later process
 * reads them back to learn whether a job is still active, and which task and log belong to a run
 * that did not finish. With --wait, following the job ends in the same CollectSweep that --collect
 * calls directly.
 */
#include "lab/SlurmSweep.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <memory>
#include <regex>
#include <thread>

#include <linux/magic.h>
#include <sys/vfs.h>

#include "lab/PlotCommand.h"
#include "lab/SlurmBatch.h"
#include "lab/SlurmClient.h"
#include "lab/TerminalProgress.h"
#include "platform/Files.h"
#include "platform/Json.h"

namespace borer::lab {

namespace fs = std::filesystem;
using platform::Json;

namespace {

// Slurm's default MaxArraySize is 1001: keep the array below it.
constexpr size_t kMaxTasks = 1000;
constexpr auto kPollInterval = std::chrono::seconds(1);

// Set by the handler and polled by FollowJob. It holds the signal's number, not a mere flag,
// because the exit code is derived from it.
volatile sig_atomic_t gStopSignal = 0;
void OnStop(int sig) { gStopSignal = sig; }

// Catches SIGINT/SIGTERM while the sweep follows a job: following stops,
// the job goes on.
class StopSignals {
 public:
  StopSignals() {
    gStopSignal = 0;
    struct sigaction sa {};
    sigemptyset(&sa.sa_mask);
    sa.sa_handler = OnStop;
    sigaction(SIGINT, &sa, &oldInt_);
    sigaction(SIGTERM, &sa, &oldTerm_);
  }
  ~StopSignals() {
    sigaction(SIGINT, &oldInt_, nullptr);
    sigaction(SIGTERM, &oldTerm_, nullptr);
  }

 private:
  struct sigaction oldInt_ {}, oldTerm_ {};
};

fs::path SlurmDir(const SweepFolder& folder) { return folder.root() / "slurm"; }
fs::path JobRecord(const SweepFolder& folder, const std::string& job) {
  return SlurmDir(folder) / ("job-" + job + ".json");
}
// Must give the same name as the --output pattern in SbatchOptions, where Slurm puts the job id
// for %A and the array index for %a: job 812, task 3 gives task-812_3.log.
fs::path TaskLog(const SweepFolder& folder, const std::string& job, size_t task) {
  return SlurmDir(folder) / "logs" / ("task-" + job + "_" + std::to_string(task) + ".log");
}

// What a job record holds: the job and its tasks' runs.
struct JobInfo {
  std::string job;
  std::vector<std::vector<std::string>> tasks;
};

// Reads back what RecordJob wrote. A missing slurm folder sets `ec` and gives an empty list, so a
// sweep that stayed on this machine needs no special case. A record that cannot be read or has the
// wrong shape is skipped.
std::vector<JobInfo> ReadJobs(const SweepFolder& folder) {
  std::vector<JobInfo> jobs;
  std::error_code ec;
  for (fs::directory_iterator it(SlurmDir(folder), ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.rfind("job-", 0) != 0 || it->path().extension() != ".json") continue;
    auto text = platform::ReadFile(it->path().string(), nullptr);
    auto json = text ? platform::ParseJson(*text) : std::nullopt;
    if (!json || !json->is_object() || !(*json)["job"].is_string() || !(*json)["tasks"].is_array()) continue;
    JobInfo info;
    info.job = (*json)["job"].get<std::string>();
    for (const Json& task : (*json)["tasks"]) {
      std::vector<std::string> ids;
      // A malformed entry still adds an empty task below: dropping it would shift the index of the
      // tasks after it and point their runs at the wrong log.
      if (task.is_array())
        for (const Json& id : task)
          if (id.is_string()) ids.push_back(id.get<std::string>());
      info.tasks.push_back(std::move(ids));
    }
    jobs.push_back(std::move(info));
  }
  // Job ids grow: the newest submission last.
  std::sort(jobs.begin(), jobs.end(), [](const JobInfo& a, const JobInfo& b) {
    // Ids are compared as text, so length goes first; plain text order would put "1000" before
    // "999". Placements and ActiveSlurmJob both rely on this order.
    return a.job.size() != b.job.size() ? a.job.size() < b.job.size() : a.job < b.job;
  });
  return jobs;
}

// The folder must take files from this machine; nodes must see it too, which
// only its file system can promise: warn for the ones that are never shared.
bool CheckWritable(const SweepFolder& folder, std::string* error) {
  std::error_code ec;
  fs::create_directories(SlurmDir(folder) / "logs", ec);
  if (ec) {
    *error = "cannot make " + (SlurmDir(folder) / "logs").string() + ": " + ec.message();
    return false;
  }
  // Writes a real file, since create_directories succeeds on a folder that exists even when it is
  // read-only.
  const fs::path probe = SlurmDir(folder) / ".write-check";
  if (!platform::WriteFileAtomic(probe.string(), "borer\n", error)) return false;
  fs::remove(probe, ec);
  struct statfs info {};
  if (::statfs(folder.root().c_str(), &info) == 0 && info.f_type == TMPFS_MAGIC)
    std::fprintf(stderr,
                 "borer sweep: warning: %s is on a tmpfs, which only this machine sees; the cluster's nodes "
                 "must see the sweep folder\n",
                 folder.root().c_str());
  return true;
}

// A run with a finished result counts as done even if a failure reason is also in the folder. Runs
// with neither are waiting or at work, so done plus failed can be less than the size of `runs`.
size_t CountFinished(const SweepFolder& folder, const std::vector<const PlannedRun*>& runs, size_t* failed) {
  size_t done = 0;
  *failed = 0;
  for (const PlannedRun* run : runs) {
    if (folder.IsFinished(*run))
      ++done;
    else if (!folder.Failure(run->id).empty())
      ++*failed;
  }
  return done;
}

}  // namespace

void AddSlurmOptions(CLI::App& sweep, SlurmOptions& o) {
  sweep.add_flag("--slurm", o.enabled,
                 "Run the sweep on a Slurm cluster: submit a job array with sbatch (--out must be on a file "
                 "system every node sees)");
  sweep.add_option("--partition", o.partition, "Slurm partition of the job (with --slurm)");
  sweep.add_option("--time", o.time, "Time limit of each array task, HH:MM:SS (with --slurm)");
  sweep.add_option("--runs-per-task", o.runsPerTask, "Runs one array task makes, one after another (with --slurm)");
  sweep.add_option("--sbatch-arg", o.sbatchArgs, "An option passed to sbatch as it is (repeatable, with --slurm)")
      ->allow_extra_args(false);
  sweep.add_flag("--wait", o.wait, "Follow the cluster job to its end, then assemble runs.csv (with --slurm)");
  sweep.add_option("--remote-borer", o.remoteBorer,
                   "The borer program the nodes run (default: this program's absolute path)");
}

std::string CheckSlurmOptions(const SlurmOptions& o) {
  // The comparisons are with the defaults, so --runs-per-task 0 looks the same as leaving the
  // option out.
  if (!o.enabled) {
    if (!o.partition.empty()) return "--partition needs --slurm";
    if (!o.time.empty()) return "--time needs --slurm";
    if (o.runsPerTask != 0) return "--runs-per-task needs --slurm";
    if (!o.sbatchArgs.empty()) return "--sbatch-arg needs --slurm";
    if (o.wait) return "--wait needs --slurm";
    if (!o.remoteBorer.empty()) return "--remote-borer needs --slurm";
    return "";
  }
  // Hours are required and days may precede them: 04:00:00 and 1-12:00:00 match, 90:00 and
  // 01:75:00 do not.
  static const std::regex kTime(R"((\d+-)?\d+:[0-5]\d:[0-5]\d)");
  if (!o.time.empty() && !std::regex_match(o.time, kTime))
    return "--time " + o.time + " is not a time limit: write HH:MM:SS";
  if (o.runsPerTask < 0) return "--runs-per-task must be a whole number above 0";
  if (!o.remoteBorer.empty() && fs::path(o.remoteBorer).is_relative())
    return "--remote-borer " + o.remoteBorer + " must be an absolute path (the nodes start it from their own folder)";
  return "";
}

// Walks from the newest record back and asks squeue about one job at a time until one is active,
// so a folder with many ended jobs costs a query for each record. The error text is dropped.
std::string ActiveSlurmJob(const SweepFolder& folder) {
  const std::vector<JobInfo> jobs = ReadJobs(folder);
  for (auto it = jobs.rbegin(); it != jobs.rend(); ++it) {
    std::string error;
    if (SlurmClient::Active(it->job, &error)) return it->job;
  }
  return "";
}

namespace {

// The pending runs as the cluster runs them (with `remote` as the program),
// in array tasks of `o.runsPerTask` runs or as few as the task limit allows.
BatchScript PlanBatch(const SlurmOptions& o, const SweepFolder& folder, const std::vector<const PlannedRun*>& pending,
                      const std::string& remote) {
  std::vector<BatchRun> runs;
  for (const PlannedRun* run : pending) {
    // The result folder goes in as an absolute path because the command runs later in another
    // process, whose working directory need not be this one. SimArguments leaves out the program
    // name, so it is put in front below.
    BatchRun b{run->id, run->setup.SimArguments(fs::absolute(folder.runDir(run->id)).string())};
    b.argv.insert(b.argv.begin(), remote);
    runs.push_back(std::move(b));
  }
  // Rounds up so that the chunks fit in kMaxTasks: 2500 runs give (2500 + 999) / 1000 = 3 per
  // task, hence 834 tasks, while 1000 runs or fewer get a task each. Empty `runs` would give 0,
  // but RunSlurmSweep returns before that.
  size_t perTask = o.runsPerTask > 0 ? static_cast<size_t>(o.runsPerTask) : (runs.size() + kMaxTasks - 1) / kMaxTasks;
  BatchScript script;
  script.folder = fs::absolute(folder.root()).string();
  script.tasks = ChunkRuns(runs, perTask);
  return script;
}

// Numbered scripts: a resumed sweep keeps the earlier ones for reference.
fs::path NextScriptPath(const SweepFolder& folder) {
  int serial = 1;
  std::error_code ec;
  while (fs::exists(SlurmDir(folder) / ("sweep-" + std::to_string(serial) + ".sh"), ec)) ++serial;
  return fs::absolute(SlurmDir(folder) / ("sweep-" + std::to_string(serial) + ".sh"));
}

// sbatch's options for an array of `tasks` tasks.
std::vector<std::string> SbatchOptions(const SlurmOptions& o, const SweepFolder& folder, size_t tasks) {
  // Array indexes start at 0 to match the positions in BatchScript::tasks and in the job record,
  // so 834 tasks give --array=0-833. `tasks` must be at least 1, or the unsigned subtraction wraps
  // round.
  std::vector<std::string> options = {
      "--job-name=borer-sweep",
      "--array=0-" + std::to_string(tasks - 1),
      "--cpus-per-task=1",
      "--output=" + fs::absolute(SlurmDir(folder) / "logs").string() + "/task-%A_%a.log",
  };
  if (!o.partition.empty()) options.push_back("--partition=" + o.partition);
  if (!o.time.empty()) options.push_back("--time=" + o.time);
  // The user's own options come last, so that where sbatch takes a single value, as for
  // --cpus-per-task, theirs replaces the one set above.
  options.insert(options.end(), o.sbatchArgs.begin(), o.sbatchArgs.end());
  return options;
}

// The job's record: its script and the runs of each of its tasks.
bool RecordJob(const SweepFolder& folder, const std::string& job, const fs::path& scriptPath,
               const BatchScript& script, std::string* error) {
  // ReadJobs needs `job` and `tasks` in this shape, with a task's position in the outer array
  // being its array index; `script` is not read back here.
  Json record = {{"job", job}, {"script", scriptPath.string()}, {"tasks", Json::array()}};
  for (const auto& task : script.tasks) {
    Json ids = Json::array();
    for (const BatchRun& run : task) ids.push_back(run.id);
    record["tasks"].push_back(std::move(ids));
  }
  return platform::WriteFileAtomic(JobRecord(folder, job).string(), record.dump(2) + "\n", error);
}

// Shows the job's progress until it ends, then collects the sweep; a stop
// signal ends the following (not the job).
int FollowJob(const SweepPlan& plan, const SweepFolder& folder, const std::vector<const PlannedRun*>& pending,
              const std::string& job, bool plot) {
  StopSignals signals;
  std::unique_ptr<Progress> progress = MakeTerminalProgress();
  const size_t total = plan.size();
  // Runs finished before this submission count in the text but not in the bar: with 20 runs, 12
  // done before and 3 of the 8 pending done since, the text says 15/20 and the bar stands at 3 of
  // 8.
  const size_t before = total - pending.size();
  for (;;) {
    size_t failed = 0;
    const size_t done = CountFinished(folder, pending, &failed);
    progress->Update(static_cast<double>(done + failed), static_cast<double>(pending.size()),
                     std::to_string(before + done) + "/" + std::to_string(total) + " runs" +
                         (failed ? ", " + std::to_string(failed) + " failed" : "") + ", job " + job);
    std::string squeueError;
    // Progress comes from the run folders; squeue decides when to stop. An error that comes with a
    // still-active answer is printed and the following goes on.
    if (!SlurmClient::Active(job, &squeueError)) break;
    if (!squeueError.empty()) std::fprintf(stderr, "borer sweep: %s\n", squeueError.c_str());
    // Sleeps in tenths of the interval, so a stop signal is noticed within about 100 ms.
    for (int i = 0; i < 10 && !gStopSignal; ++i) std::this_thread::sleep_for(kPollInterval / 10);
    if (gStopSignal) {
      progress->Clear();
      std::fprintf(stderr,
                   "borer sweep: stopped following job %s; it goes on on the cluster: borer sweep --collect %s\n",
                   job.c_str(), folder.root().c_str());
      // The shell's convention for an end by signal: SIGINT (2) gives 130, SIGTERM (15) gives 143.
      return 128 + gStopSignal;
    }
  }
  progress->Clear();
  return CollectSweep(folder.root(), plot);
}

// Where a run was last sent: the newest submission of each run is the one that counts.
struct Placement {
  // Points into the vector given to Placements, which must outlive the map and stay unchanged.
  const JobInfo* job;
  size_t task;
};

std::map<std::string, Placement> Placements(const std::vector<JobInfo>& jobs) {
  std::map<std::string, Placement> placed;
  // Jobs come oldest first, so a resubmitted run overwrites its earlier place: one sent in job 812
  // and again in job 840 is looked up under 840.
  for (const JobInfo& job : jobs)
    for (size_t t = 0; t < job.tasks.size(); ++t)
      for (const std::string& id : job.tasks[t]) placed[id] = {&job, t};
  return placed;
}

// What became of a run not finished, as far as the folder and the cluster
// know; `states` keeps each job's task states once asked for.
std::string Unfinished(const SweepFolder& folder, const PlannedRun& run, const std::map<std::string, Placement>& placed,
                       std::map<std::string, std::map<int, TaskState>>& states) {
  std::string line = "run " + run.id + " not finished";
  const std::string failure = folder.Failure(run.id);
  if (!failure.empty()) line += " (" + failure + ")";
  auto where = placed.find(run.id);
  if (where == placed.end()) return line + ": never submitted";
  const std::string& job = where->second.job->job;
  // Tasks asks the cluster through child processes, so its answer is kept per job, an empty one
  // included: forty unfinished runs of one job cost one call.
  if (!states.count(job)) states[job] = SlurmClient::Tasks(job);
  const auto& tasks = states[job];
  const auto task = tasks.find(static_cast<int>(where->second.task));
  line += ": task " + std::to_string(where->second.task) + " of job " + job;
  const fs::path log = TaskLog(folder, job, where->second.task);
  std::error_code ec;
  // If the cluster has forgotten the task, its log decides: Slurm creates that file when the task
  // starts, so no log means that it did not start.
  if (task != tasks.end())
    line += " " + task->second.state + (task->second.exitCode.empty() ? "" : " exit " + task->second.exitCode);
  else if (!fs::exists(log, ec))
    line += " never started (cancelled before it ran, or still waiting)";
  else
    line += " ended (the cluster keeps no record of how)";
  return line + "; log " + log.string();
}

}  // namespace

int RunSlurmSweep(const SlurmOptions& o, const SweepPlan& plan, const SweepFolder& folder,
                  const std::vector<const PlannedRun*>& pending, const std::string& program, bool plot) {
  std::string error;
  if (!CheckWritable(folder, &error)) {
    std::fprintf(stderr, "borer sweep: --out %s cannot take the sweep: %s\n", folder.root().c_str(), error.c_str());
    return 1;
  }
  if (pending.empty()) {
    std::printf("every run of the sweep has finished; nothing to submit\n");
    return CollectSweep(folder.root(), plot);
  }
  BatchScript script = PlanBatch(o, folder, pending, o.remoteBorer.empty() ? program : o.remoteBorer);
  const fs::path scriptPath = NextScriptPath(folder);
  const std::vector<std::string> options = SbatchOptions(o, folder, script.tasks.size());
  // Must be set before Text() is called, since the script's header records it. Submit itself gets
  // `options` and the path separately.
  script.submitCommand = {"sbatch", "--parsable"};
  script.submitCommand.insert(script.submitCommand.end(), options.begin(), options.end());
  script.submitCommand.push_back(scriptPath.string());

  if (!platform::WriteFileAtomic(scriptPath.string(), script.Text(), &error)) {
    std::fprintf(stderr, "borer sweep: cannot write %s: %s\n", scriptPath.c_str(), error.c_str());
    return 1;
  }
  std::error_code ec;
  fs::permissions(scriptPath, fs::perms::owner_all, ec);

  const auto job = SlurmClient::Submit(options, scriptPath.string(), &error);
  if (!job) {
    std::fprintf(stderr, "borer sweep: %s\n", error.c_str());
    return 1;
  }
  // Comes after the submission because the record's name and content need the id sbatch returned.
  // If the write fails the result is 1, though the job itself goes on.
  if (!RecordJob(folder, *job, scriptPath, script, &error)) {
    std::fprintf(stderr, "borer sweep: job %s submitted, but its record cannot be written: %s\n", job->c_str(),
                 error.c_str());
    return 1;
  }
  std::printf("submitted job %s: %zu runs in %zu array tasks (%s)\n", job->c_str(), pending.size(),
              script.tasks.size(), scriptPath.c_str());
  std::fflush(stdout);
  if (!o.wait) {
    std::printf("borer sweep --collect %s assembles runs.csv once the job has ended\n", folder.root().c_str());
    return 0;
  }
  return FollowJob(plan, folder, pending, *job, plot);
}

int CollectSweep(const fs::path& dir, bool plot) {
  const SweepFolder folder(dir);
  std::string error;
  const auto plan = folder.ReadPlan(&error);
  // An empty error means a folder without a sweep, a filled one a plan that cannot be used; both
  // return 2.
  if (!plan) {
    std::fprintf(stderr, "borer sweep: --collect %s: %s\n", dir.c_str(),
                 error.empty() ? "no sweep there (no sweep.json)" : error.c_str());
    return 2;
  }
  if (!folder.WriteRunsCsv(*plan, &error)) {
    std::fprintf(stderr, "borer sweep: cannot write %s: %s\n", folder.runsCsv().c_str(), error.c_str());
    return 1;
  }
  const std::vector<JobInfo> jobs = ReadJobs(folder);
  const std::map<std::string, Placement> placed = Placements(jobs);
  std::map<std::string, std::map<int, TaskState>> states;

  const std::vector<PlannedRun> runs = plan->Expand();
  size_t unfinished = 0;
  for (const PlannedRun& run : runs) {
    if (folder.IsFinished(run)) continue;
    ++unfinished;
    std::fprintf(stderr, "borer sweep: %s\n", Unfinished(folder, run, placed, states).c_str());
  }
  std::printf("%zu runs: %zu finished, %zu not finished; %s\n", runs.size(), runs.size() - unfinished, unfinished,
              folder.runsCsv().c_str());
  // Asked even when no run is missing: while a job is still listed the exit code is 1 and no
  // charts are drawn.
  if (const std::string job = ActiveSlurmJob(folder); !job.empty()) {
    std::fprintf(stderr, "borer sweep: Slurm job %s is still at work on this sweep; collect again once it has ended\n",
                 job.c_str());
    return 1;
  }
  if (unfinished) {
    std::fprintf(stderr, "borer sweep: rerun them with the same options and --resume\n");
    return 1;
  }
  if (plot) {
    PlotOptions plotOptions;
    plotOptions.input = dir.string();
    return RunPlot(plotOptions);
  }
  return 0;
}

}  // namespace borer::lab
