/*
 * Runs the pending part of a sweep as child processes of this same executable and counts how they
 * ended. The pool calls back as each child ends, and the callback judges the run by what the sweep
 * folder holds, not by its exit status.
 */
#include "lab/LocalRuns.h"

#include <memory>
#include <string>

#include "lab/ProcessPool.h"
#include "lab/TerminalProgress.h"

namespace borer::lab {

LocalOutcome RunLocally(const SweepFolder& folder, const std::vector<const PlannedRun*>& pending, int jobs,
                        size_t total, size_t finishedBefore) {
  const std::string exe = SelfExecutable();
  std::vector<PoolJob> poolJobs;
  // Jobs keep the order of pending, because the callback finds its run by the job's index.
  for (const PlannedRun* run : pending) {
    PoolJob job;
    job.argv = run->setup.SimArguments(folder.runDir(run->id).string());
    job.argv.insert(job.argv.begin(), exe);
    job.log = folder.logFile(run->id);
    poolJobs.push_back(std::move(job));
  }

  LocalOutcome outcome;
  std::unique_ptr<Progress> progress = MakeTerminalProgress();
  auto report = [&] {
    // The text counts the whole sweep and the bar only this call: with 10 of 40 finished before, 2
    // done and 1 failed it reads "12/40 runs, 1 failed".
    const std::string detail = std::to_string(finishedBefore + outcome.done) + "/" + std::to_string(total) +
                               " runs" + (outcome.failed ? ", " + std::to_string(outcome.failed) + " failed" : "");
    progress->Update(static_cast<double>(outcome.done + outcome.failed), static_cast<double>(poolJobs.size()),
                     detail);
  };
  ProcessPool pool(jobs > 0 ? jobs : AvailableCores());
  outcome.stopSignal = pool.Run(
      poolJobs,
      [&](size_t index, int status, bool stopped) {
        const PlannedRun& run = *pending[index];
        // A run that published its result finished, whatever its exit said;
        // one the sweep stopped did not fail, it is still to run.
        if (folder.IsFinished(run)) {
          // An earlier attempt may have left a failure note.
          folder.ClearFailure(run.id);
          ++outcome.done;
        } else if (!stopped) {
          std::string why = ProcessPool::DescribeStatus(status);
          // A clean exit without a published result still counts as a failure.
          if (why == "ok") why = "no result";
          std::string recordError;
          folder.RecordFailure(run.id, why, &recordError);
          ++outcome.failed;
        }
        report();
      },
      report);
  progress->Clear();
  return outcome;
}

}  // namespace borer::lab
