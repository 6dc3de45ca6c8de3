#pragma once
// The Slurm commands a cluster sweep uses, run as child processes (never
// through a shell): `sbatch` to submit, `squeue` to follow, and `sacct` or
// `scontrol` to learn how a finished task ended. A cluster without job
// accounting forgets finished tasks after a while; then a task's state is
// unknown and the sweep relies on the runs' own result files.
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace borer::lab {

/// What a command printed and how it ended.
struct CommandOutput {
  int status = -1;  ///< exit code; -1 when it could not be started or died of a signal
  std::string out;
  std::string err;
};

/// Runs `argv` (argv[0] looked up on PATH) and collects its output.
CommandOutput RunCommand(const std::vector<std::string>& argv);

/// How one array task ended, as far as the cluster still knows.
struct TaskState {
  std::string state;     ///< "COMPLETED", "CANCELLED", "FAILED", "PENDING", ...
  std::string exitCode;  ///< "0:15" (code:signal); empty when not known
};

class SlurmClient {
 public:
  /// Submits `script` with `options` before it; the job id, or nullopt with
  /// `error` holding what sbatch said.
  static std::optional<std::string> Submit(const std::vector<std::string>& options, const std::string& script,
                                           std::string* error);
  /// True while any task of `job` is pending, running or finishing. False
  /// when the cluster no longer lists the job.
  static bool Active(const std::string& job, std::string* error);
  /// The tasks of `job` the cluster still knows, by array index: from the
  /// accounting when it is kept, else from the controller's memory.
  static std::map<int, TaskState> Tasks(const std::string& job);

  /// Parses `scontrol -o show job` lines (one per task or range of tasks).
  static std::map<int, TaskState> ParseScontrol(const std::string& text);
  /// Parses `sacct -n -P -X -o JobID,State,ExitCode` lines.
  static std::map<int, TaskState> ParseSacct(const std::string& text);
};

}  // namespace borer::lab
