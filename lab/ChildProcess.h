#pragma once
// Starting a program as a child process with its output in a file: what the
// sweep's runs and gnuplot both need. No shell is involved; every argument
// reaches the program as it is.
#include <string>
#include <vector>

#include <sys/types.h>

namespace borer::lab {

struct ChildLaunch {
  std::vector<std::string> argv;  ///< argv[0] is the program's path
  std::string log;                ///< standard output and error (created 0600)
  std::string folder;             ///< where it runs; empty: here
  bool dieWithParent = false;     ///< SIGTERM when this process ends first
};

/// The child's pid; -1 when it could not be started. The child's stop
/// signals are back to their defaults.
pid_t StartChild(const ChildLaunch& setup);
/// Waits for `pid` to end; its wait status.
int WaitChild(pid_t pid);

}  // namespace borer::lab
