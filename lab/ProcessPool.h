#pragma once
// Runs a list of commands as child processes, a fixed number at a time, on
// this machine. Each child has its output in its own log file and is told to
// stop if the pool's process dies. A stop signal (SIGINT, SIGTERM, SIGHUP)
// stops the children and ends the pool early; what finished stays finished.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace borer::lab {

struct PoolJob {
  std::vector<std::string> argv;  ///< argv[0] is the program's path
  std::filesystem::path log;      ///< standard output and error
};

class ProcessPool {
 public:
  /// "exit 3", "signal 11"; "ok" for a clean exit.
  static std::string DescribeStatus(int waitStatus);

  explicit ProcessPool(int jobs) : jobs_(jobs < 1 ? 1 : jobs) {}

  /// Called when job `index` ended, with its wait status; `stopped` when the
  /// pool had told it to stop.
  using OnEnd = std::function<void(size_t index, int waitStatus, bool stopped)>;
  /// Called at least a few times a second while jobs run.
  using OnTick = std::function<void()>;

  /// Runs every job; returns 0 when all were run, or the stop signal's number
  /// when one ended the pool early.
  int Run(const std::vector<PoolJob>& jobs, const OnEnd& onEnd, const OnTick& onTick);

 private:
  int jobs_;
};

/// Processors this process may run on.
int AvailableCores();
/// This program's own executable, to start its subcommands.
std::string SelfExecutable();

}  // namespace borer::lab
