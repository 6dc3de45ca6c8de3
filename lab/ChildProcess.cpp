/*
 * Starts a program by fork and exec and waits for it. Trouble in the child before the program runs
 * shows as an exit code: 126 for files or folder, 127 for a lost parent or failed exec.
 */
#include "lab/ChildProcess.h"

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace borer::lab {

pid_t StartChild(const ChildLaunch& setup) {
  // Built before the fork, because allocating memory in the child is not async-signal-safe.
  std::vector<char*> argv;
  for (const std::string& a : setup.argv) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid != 0) return pid;
  // The child: only async-signal-safe calls until exec.
  if (setup.dieWithParent) {
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    // The parent may have ended before prctl took effect, and then no signal would come.
    if (::getppid() != parent) ::_exit(127);
  }
  struct sigaction sa {};
  sa.sa_handler = SIG_DFL;
  sigemptyset(&sa.sa_mask);
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGCHLD, SIGPIPE}) sigaction(sig, &sa, nullptr);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  const int in = ::open("/dev/null", O_RDONLY);
  // Opened before chdir, so a relative log path counts from the caller's folder.
  const int out = ::open(setup.log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (in < 0 || out < 0) ::_exit(126);
  if (!setup.folder.empty() && ::chdir(setup.folder.c_str()) != 0) ::_exit(126);
  ::dup2(in, 0);
  ::dup2(out, 1);
  ::dup2(out, 2);
  ::execv(argv[0], argv.data());
  ::_exit(127);
}

int WaitChild(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return W_EXITCODE(127, 0);
  }
  return status;
}

}  // namespace borer::lab
