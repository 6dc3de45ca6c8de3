/*
 * Keeps up to jobs_ children running until the list is used up or a stop signal arrives. Signal
 * handlers write a byte to a pipe; the loop in Run polls it, starts children, reaps ended ones and
 * reports them through onEnd. On a stop it sends SIGTERM, later SIGKILL, and waits for the
 * children to end. The handlers share two globals, so only one Run may be active at a time.
 */
#include "lab/ProcessPool.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <map>

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include "lab/ChildProcess.h"

namespace borer::lab {

namespace {

// The handlers only note the signal and wake the loop through a pipe.
volatile sig_atomic_t gStopSignal = 0;
int gWakeFd = -1;

// The pipe is non-blocking, so a full one makes write fail instead of hanging the handler; the
// bytes already in it still wake the loop.
void Wake() {
  if (gWakeFd >= 0) {
    const char byte = 0;
    [[maybe_unused]] ssize_t n = ::write(gWakeFd, &byte, 1);
  }
}

void OnStop(int sig) {
  gStopSignal = sig;
  Wake();
}

void OnChild(int) { Wake(); }

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr auto kStopGrace = std::chrono::seconds(10);

// Installs the handlers and puts the old ones back on destruction. Run ends this scope before
// closing the pipe, so these handlers are gone by the time its descriptors are.
class SignalScope {
 public:
  explicit SignalScope(int wakeFd) {
    gStopSignal = 0;
    gWakeFd = wakeFd;
    struct sigaction sa {};
    sigemptyset(&sa.sa_mask);
    sa.sa_handler = OnStop;
    for (int sig : kStopSignals) sigaction(sig, &sa, &saved_[sig]);
    sa.sa_handler = OnChild;
    sa.sa_flags = SA_NOCLDSTOP;
    sigaction(SIGCHLD, &sa, &saved_[SIGCHLD]);
  }
  ~SignalScope() {
    for (auto& [sig, old] : saved_) sigaction(sig, &old, nullptr);
    gWakeFd = -1;
  }

 private:
  std::map<int, struct sigaction> saved_;
};

}  // namespace

std::string ProcessPool::DescribeStatus(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status) == 0 ? "ok" : "exit " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return "signal " + std::to_string(WTERMSIG(status));
  return "status " + std::to_string(status);
}

int ProcessPool::Run(const std::vector<PoolJob>& jobs, const OnEnd& onEnd, const OnTick& onTick) {
  int pipeFds[2];
  if (::pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0) return SIGABRT;
  int stopSignal = 0;
  {
    SignalScope signals(pipeFds[1]);
    std::map<pid_t, size_t> running;
    size_t next = 0;
    std::chrono::steady_clock::time_point stoppedAt;
    bool killed = false;
    while (next < jobs.size() || !running.empty()) {
      if (gStopSignal && !stopSignal) {
        stopSignal = gStopSignal;
        stoppedAt = std::chrono::steady_clock::now();
        for (const auto& [pid, index] : running) ::kill(pid, SIGTERM);
      }
      // A child that does not stop within its grace time is killed.
      if (stopSignal && !killed && std::chrono::steady_clock::now() - stoppedAt > kStopGrace) {
        killed = true;
        for (const auto& [pid, index] : running) ::kill(pid, SIGKILL);
      }
      while (!stopSignal && next < jobs.size() && running.size() < static_cast<size_t>(jobs_)) {
        const pid_t pid = StartChild({jobs[next].argv, jobs[next].log.string(), "", true});
        // A child that could not start is reported as exit code 127, and the pool moves on to the
        // next job.
        if (pid < 0) {
          onEnd(next, W_EXITCODE(127, 0), false);
        } else {
          running[pid] = next;
        }
        ++next;
      }
      if (stopSignal && running.empty()) break;
      // A signal that came after the test above has left a byte, so poll returns at once; the 200
      // ms limit keeps onTick and the grace check going.
      pollfd wake{pipeFds[0], POLLIN, 0};
      ::poll(&wake, 1, 200);
      char drain[64];
      while (::read(pipeFds[0], drain, sizeof drain) > 0) {
      }
      // Several child ends can merge into one SIGCHLD, so this reaps until none is left.
      for (;;) {
        int status = 0;
        const pid_t pid = ::waitpid(-1, &status, WNOHANG);
        if (pid <= 0) break;
        auto it = running.find(pid);
        if (it == running.end()) continue;
        const size_t index = it->second;
        running.erase(it);
        onEnd(index, status, stopSignal != 0);
      }
      if (onTick) onTick();
    }
  }
  ::close(pipeFds[0]);
  ::close(pipeFds[1]);
  return stopSignal;
}

int AvailableCores() {
  cpu_set_t set;
  // The affinity mask honours limits such as taskset, which the count of online processors below
  // does not.
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int n = CPU_COUNT(&set);
    if (n > 0) return n;
  }
  const long n = ::sysconf(_SC_NPROCESSORS_ONLN);
  return n > 0 ? static_cast<int>(n) : 1;
}

std::string SelfExecutable() {
  char buffer[4096];
  const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return "";
  // readlink adds no terminating zero, so the length comes from n.
  return std::string(buffer, static_cast<size_t>(n));
}

}  // namespace borer::lab
