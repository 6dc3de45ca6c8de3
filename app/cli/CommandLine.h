#pragma once
// The conventions every `borer` command follows: exit codes, one-line usage
// errors naming the bad option or value, range checks shared by the option
// parser and the runners, the version text, and the table of commands that
// main() dispatches to.
//
// Adding a command: a function that adds its options to a CLI::App and a
// runner returning an exit code, registered with CommandTable::Add in main().
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace CLI {
class App;
class Validator;
}  // namespace CLI

namespace borer {

/// Exit codes. A signal that stops a run gives 128 + its number, as shells do.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int ExitCodeForSignal(int signal) { return 128 + signal; }

/// "borer 0.1.0 (commit 1a2b3c4d5e6f)"; without the commit when the build did not know it.
std::string VersionText();

/// "a, b, c": names listed in a help or error text.
std::string JoinNames(const std::vector<std::string>& names);

/// Prints "borer COMMAND: MESSAGE" (or "borer: MESSAGE") on one line of
/// standard error and returns kExitUsage.
int UsageError(std::string_view command, std::string_view message);

// ---- checks of option values ----------------------------------------------
// Each returns the problem in words ("must be ...") or an empty string.

/// A finite number within [low, high].
std::string CheckNumberBetween(double value, double low, double high);
/// A whole number within [low, high].
std::string CheckIntBetween(long long value, long long low, long long high);
/// `--fps` for a simulation: 1 … 1000 frames a second.
std::string CheckFps(double fps);
/// `--seconds`: finite and at least 0 (bounded so frame counts stay exact).
std::string CheckSeconds(double seconds);

/// The check as a validator for CLI11, so a bad value is reported while the
/// command line is read ("--fps: must be ..., not 0").
CLI::Validator NumberCheck(std::function<std::string(double)> check, std::string description);

/// The longest run `--seconds` accepts.
inline constexpr double kMaxSeconds = 1e9;

// ---- options several commands take ------------------------------------------
// Written once, so their names, checks and help read the same in every command.

/// `--seconds`, checked by CheckSeconds; `help` says what the seconds are.
void AddSecondsOption(CLI::App& app, double& seconds, const std::string& help);
/// `--config FILE`, merged over the shipped configuration; `scope` ends the
/// help ("" or " for every run").
void AddConfigOption(CLI::App& app, std::string& configFile, std::string_view scope = {});
/// `--data-dir DIR`, the data folder instead of the persistent one.
void AddDataDirOption(CLI::App& app, std::string& dataDir);

// ---- the commands -------------------------------------------------------------

class CommandTable {
 public:
  /// `cli` is a subcommand of the program's App; `run` runs it once parsed.
  void Add(CLI::App* cli, std::function<int()> run);
  /// Parses `argc`/`argv` into `app` and runs the chosen command. With no
  /// command, or with options but no command, runs `defaultCommand` with
  /// those options. Usage errors exit with kExitUsage and one line.
  int Run(CLI::App& app, int argc, const char* const* argv, const std::string& defaultCommand);

 private:
  struct Entry {
    CLI::App* cli;
    std::function<int()> run;
  };
  std::vector<Entry> entries_;
};

}  // namespace borer
