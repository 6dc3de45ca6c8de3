#pragma once
// `borer sweep --slurm`: the same sweep on a Slurm cluster.
//
// The grid, the sweep folder and the runs are the local sweep's; only who
// starts the runs differs. The sweep writes a job-array batch script into
// DIR/slurm/, submits it with sbatch and prints the job id; with --wait it
// follows the job with the sweep's progress bar and assembles DIR/runs.csv
// at the end. Without --wait, `borer sweep --collect DIR` assembles later
// and lists every run that did not finish, with what the cluster says of its
// task, until a `--resume` has rerun them.
//
// The sweep folder must be on a file system every node sees, and every node
// must run the same build of borer (the script calls this program's absolute
// path unless --remote-borer says otherwise).
#include <filesystem>
#include <string>
#include <vector>

#include "lab/SweepFolder.h"
#include "lab/SweepPlan.h"

namespace CLI {
class App;
}

namespace borer::lab {

struct SlurmOptions {
  bool enabled = false;
  std::string partition;
  std::string time;                     ///< HH:MM:SS per task
  int runsPerTask = 0;                  ///< 0: as few tasks as the array allows, one run each
  std::vector<std::string> sbatchArgs;  ///< passed to sbatch as they are
  bool wait = false;
  std::string remoteBorer;  ///< the program the nodes run
};

/// Adds --slurm and its options to the sweep command.
void AddSlurmOptions(CLI::App& sweep, SlurmOptions& options);
/// An error naming the bad option, or empty.
std::string CheckSlurmOptions(const SlurmOptions& options);

/// The newest job of the folder's that the cluster still runs; empty when
/// none (or the folder never went to a cluster).
std::string ActiveSlurmJob(const SweepFolder& folder);

/// Submits the `pending` runs; with --wait follows them and collects.
/// Returns the process exit code.
int RunSlurmSweep(const SlurmOptions& options, const SweepPlan& plan, const SweepFolder& folder,
                  const std::vector<const PlannedRun*>& pending, const std::string& program, bool plot);

/// `borer sweep --collect DIR`: writes runs.csv and lists the runs not
/// finished; 0 when every run finished, 1 when some did not, 2 when DIR
/// holds no sweep.
int CollectSweep(const std::filesystem::path& dir, bool plot);

}  // namespace borer::lab
