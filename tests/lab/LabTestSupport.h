#pragma once
// Shared by the lab's tests: the program's subprocess helpers, CSV columns
// as numbers, and the upgrade prices worked out from the price rules.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "lab/Csv.h"
#include "tests/app/cli/AppTestSupport.h"
#include "tests/app/cli/ProcessSupport.h"

namespace lab_test {

using app_test::RunBorer;
using app_test::ScratchDir;

/// A data folder of its own for one run in `scratch` (never the shared
/// default one, which another borer on the machine may hold).
inline std::string FreshDataDir(const ScratchDir& scratch) {
  static int next = 0;
  return scratch / ("data-" + std::to_string(++next));
}

/// Column `name` of every row as numbers (fails the test when it is missing).
inline std::vector<double> Column(const borer::lab::CsvTable& table, const std::string& name) {
  std::vector<double> out;
  const int c = table.Column(name);
  EXPECT_GE(c, 0) << "no column " << name;
  if (c < 0) return out;
  for (const auto& row : table.rows) out.push_back(row[c].empty() ? NAN : std::stod(row[c]));
  return out;
}

inline borer::lab::CsvTable ReadCsvOrFail(const std::string& path) {
  std::string error;
  auto table = borer::lab::ReadCsv(path, &error);
  EXPECT_TRUE(table) << error;
  return table ? *table : borer::lab::CsvTable{};
}

// The price of the next level, in single precision and truncated once at
// the end: speed and extraction 100, 200, 400, 500, 800, then ×1.05 per
// level; refine 4000, 8000, then ×1.2 per level.
inline long long SpeedOrExtractionPrice(int level) {
  const float table[] = {100, 200, 400, 500, 800};
  float price = 50;
  for (int i = 0; i < level; ++i) price = i < 5 ? table[i] : price * 1.05f;
  return static_cast<long long>(std::trunc(price));
}

inline long long RefinePrice(int level) {
  float price = 1000;
  for (int i = 0; i < level; ++i) price = i == 0 ? 4000.0f : i == 1 ? 8000.0f : price * 1.2f;
  return static_cast<long long>(std::trunc(price));
}

/// The borer executable started in the background, its output in `log`.
inline pid_t StartBorer(const std::vector<std::string>& args, const std::string& log) {
  std::vector<std::string> all = {BORER_EXE};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv = app_test::Argv(all);
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int in = ::open("/dev/null", O_RDONLY);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(out, 2);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  return pid;
}

/// Waits up to `seconds` of real time for `pid`; its wait status, or -1 when
/// it is still running (it is then killed).
inline int WaitFor(pid_t pid, double seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  for (;;) {
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) == pid) return status;
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

/// The child processes of `pid`.
inline std::vector<pid_t> ChildrenOf(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
  std::vector<pid_t> out;
  pid_t child;
  while (in >> child) out.push_back(child);
  return out;
}

}  // namespace lab_test
