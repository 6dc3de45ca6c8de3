#pragma once
// The batch script a cluster sweep submits, and the shell quoting it needs.
//
// One array task runs a chunk of the sweep's runs one after another, each as
// its own `borer sim ... --result-dir DIR/runs/<id>` (the run publishes its
// result folder whole, as on this machine), with the run's output in
// DIR/logs/<id>.log and, when it fails, the reason in DIR/failed/<id>.
// Every argument is single-quoted in the script: a setting's value typed on
// the command line reaches `borer sim` as one argument and never as shell.
#include <string>
#include <vector>

namespace borer::lab {

/// `text` as one single-quoted shell word ('it'\''s').
std::string ShellQuote(const std::string& text);

/// One run of a task: its id and the full command line (argv[0] included).
struct BatchRun {
  std::string id;
  std::vector<std::string> argv;
};

struct BatchScript {
  std::string folder;                          ///< the sweep folder, absolute
  std::vector<std::vector<BatchRun>> tasks;    ///< task i runs tasks[i] in order
  std::vector<std::string> submitCommand;      ///< recorded in the script's header

  /// The script's text (bash).
  std::string Text() const;
};

/// Splits `runs` into chunks of `perTask` runs (the last may be shorter).
std::vector<std::vector<BatchRun>> ChunkRuns(const std::vector<BatchRun>& runs, size_t perTask);

}  // namespace borer::lab
