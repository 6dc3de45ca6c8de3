#pragma once
// The borer executable as a child process the test can watch, signal and
// wait for by real time, on plain files or under a pseudo-terminal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/app/cli/AppTestSupport.h"

namespace app_test {

inline double Now() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

/// Polls `done` until it holds or `seconds` of real time pass.
inline bool WaitFor(const std::function<bool()>& done, double seconds) {
  const double end = Now() + seconds;
  while (!done()) {
    if (Now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

inline std::string Trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

/// Environment changes for a child: "NAME=value" sets, "-NAME" removes.
using EnvChanges = std::vector<std::string>;

inline void ApplyEnv(const EnvChanges& env) {
  for (const std::string& e : env) {
    if (!e.empty() && e[0] == '-') {
      ::unsetenv(e.c_str() + 1);
    } else if (auto eq = e.find('='); eq != std::string::npos) {
      ::setenv(e.substr(0, eq).c_str(), e.substr(eq + 1).c_str(), 1);
    }
  }
}

inline std::vector<char*> Argv(std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  return argv;
}

/// A program to run in place of the build's borer (a copy of it elsewhere).
struct ProgramPath {
  std::string path;
};

/// borer running with its standard output and error in files of `scratch`.
class BorerProcess {
 public:
  BorerProcess(std::vector<std::string> args, const ScratchDir& scratch, const std::string& tag,
               const EnvChanges& env = {})
      : BorerProcess(ProgramPath{BORER_EXE}, std::move(args), scratch, tag, env) {}
  BorerProcess(const ProgramPath& program, std::vector<std::string> args, const ScratchDir& scratch,
               const std::string& tag, const EnvChanges& env = {})
      : outPath_(scratch / (tag + ".out")), errPath_(scratch / (tag + ".err")) {
    args.insert(args.begin(), program.path);
    pid_ = ::fork();
    if (pid_ == 0) {
      ApplyEnv(env);
      int in = ::open("/dev/null", O_RDONLY);
      int out = ::open(outPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      int err = ::open(errPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      ::dup2(in, 0);
      ::dup2(out, 1);
      ::dup2(err, 2);
      std::vector<char*> argv = Argv(args);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
  }
  ~BorerProcess() {
    if (pid_ > 0 && !exited_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &status_, 0);
    }
  }
  BorerProcess(const BorerProcess&) = delete;
  BorerProcess& operator=(const BorerProcess&) = delete;

  pid_t pid() const { return pid_; }
  void Signal(int signal) const { ::kill(pid_, signal); }
  /// True once the child has ended, waiting up to `seconds` of real time.
  bool Wait(double seconds) {
    if (exited_) return true;
    exited_ = WaitFor([&] { return ::waitpid(pid_, &status_, WNOHANG) == pid_; }, seconds);
    return exited_;
  }
  bool exited() const { return exited_; }
  /// The exit status, or -1 when a signal ended the child.
  int exitCode() const { return exited_ && WIFEXITED(status_) ? WEXITSTATUS(status_) : -1; }
  /// The signal that ended the child, or 0.
  int killedBy() const { return exited_ && WIFSIGNALED(status_) ? WTERMSIG(status_) : 0; }
  std::string out() const { return ReadText(outPath_); }
  std::string err() const { return ReadText(errPath_); }

 private:
  std::string outPath_, errPath_;
  pid_t pid_ = -1;
  int status_ = 0;
  bool exited_ = false;
};

/// A sim or play run whose game is under way: it holds the data folder's
/// lock and the SDK has written its first outbox line.
inline bool GameUnderWay(const BorerProcess& p, const std::string& data) {
  return Trimmed(ReadText(data + "/borer.lock")) == std::to_string(p.pid()) &&
         ReadText(data + "/outbox.jsonl").find("activate_app") != std::string::npos;
}

struct TerminalRun {
  int exitCode = -1;
  std::string terminal;  ///< everything written to the terminal
  double seconds = 0;    ///< real time the run took
};

/// Runs borer with a pseudo-terminal as its standard error (and input);
/// standard output goes to `stdoutPath` (a file) so the terminal shows what
/// the program writes to standard error only. With `interruptAfter` above 0,
/// the run gets SIGINT once it has lasted that long.
inline TerminalRun RunOnTerminal(std::vector<std::string> args, const std::string& stdoutPath,
                                 double timeoutSeconds, double interruptAfter = 0) {
  TerminalRun run;
  args.insert(args.begin(), BORER_EXE);
  int master = -1;
  struct winsize size{};
  size.ws_col = 100;
  size.ws_row = 30;
  const double start = Now();
  pid_t pid = ::forkpty(&master, nullptr, nullptr, &size);
  if (pid == 0) {
    int out = ::open(stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(out, 1);
    std::vector<char*> argv = Argv(args);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  EXPECT_GT(pid, 0) << "forkpty failed";
  if (pid <= 0) return run;
  char buf[4096];
  bool interrupted = false;
  for (;;) {
    struct pollfd p{master, POLLIN, 0};
    const int remaining = static_cast<int>((start + timeoutSeconds - Now()) * 1000);
    if (remaining <= 0) break;
    if (interruptAfter > 0 && !interrupted && Now() - start >= interruptAfter) {
      ::kill(pid, SIGINT);
      interrupted = true;
    }
    const int slice = interruptAfter > 0 && !interrupted ? std::min(remaining, 50) : remaining;
    const int ready = ::poll(&p, 1, slice);
    if (ready < 0) break;
    if (ready == 0) {
      if (slice == remaining) break;
      continue;
    }
    ssize_t n = ::read(master, buf, sizeof buf);
    if (n <= 0) break;  // EIO once the child and its terminal are gone
    run.terminal.append(buf, static_cast<size_t>(n));
  }
  int status = 0;
  if (!WaitFor([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, 10)) {
    ADD_FAILURE() << "the run did not end within " << timeoutSeconds << " s";
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
  }
  run.seconds = Now() - start;
  ::close(master);
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

}  // namespace app_test
