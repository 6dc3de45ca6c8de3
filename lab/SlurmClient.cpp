/*
 * Runs the Slurm commands as child processes and turns their text into a job id, a yes or no, and
 * task states. Submit, Active and Tasks go through RunCommand, which collects both output streams
 * and the exit status. Submit yields the id that the other two take. The Parse functions work on
 * text alone and skip lines they cannot use.
 */
#include "lab/SlurmClient.h"

#include <cerrno>
#include <cstring>
#include <sstream>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace borer::lab {

namespace {

std::string Trim(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
  size_t start = 0;
  while (start < text.size() && text[start] == ' ') ++start;
  return text.substr(start);
}

// "3", "2-5", "1,4-6" (with an optional "%limit") as indices.
std::vector<int> ParseIndices(const std::string& text) {
  // Cuts off the limit, then reads item by item: 1,4-6%2 gives 1, 4, 5 and 6. An item that is not
  // a number is skipped, and one range adds at most a million indices, which bounds the work for a
  // broken one.
  std::vector<int> out;
  std::string list = text.substr(0, text.find('%'));
  std::stringstream ss(list);
  std::string item;
  while (std::getline(ss, item, ',')) {
    try {
      const size_t dash = item.find('-');
      if (dash == std::string::npos) {
        out.push_back(std::stoi(item));
      } else {
        const int from = std::stoi(item.substr(0, dash)), to = std::stoi(item.substr(dash + 1));
        for (int i = from; i <= to && i - from < 1000000; ++i) out.push_back(i);
      }
    } catch (...) {
    }
  }
  return out;
}

// Slurm's states may carry a reason after a blank ("CANCELLED by 0").
std::string StateWord(const std::string& text) { return text.substr(0, text.find(' ')); }

}  // namespace

CommandOutput RunCommand(const std::vector<std::string>& argv) {
  CommandOutput result;
  int outPipe[2], errPipe[2];
  // O_CLOEXEC keeps the original pipe ends out of the started program; the copies dup2 makes on 1
  // and 2 do not carry the flag.
  if (::pipe2(outPipe, O_CLOEXEC) != 0) {
    result.err = std::strerror(errno);
    return result;
  }
  if (::pipe2(errPipe, O_CLOEXEC) != 0) {
    result.err = std::strerror(errno);
    ::close(outPipe[0]);
    ::close(outPipe[1]);
    return result;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
  posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
  std::vector<char*> args;
  // The pointers borrow from argv, which outlives the spawn. argv must hold at least the program's
  // name.
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  const int spawnError = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  // The parent closes its own write ends next; while it held them, the reads below would never see
  // the end of the output.
  posix_spawn_file_actions_destroy(&actions);
  ::close(outPipe[1]);
  ::close(errPipe[1]);
  if (spawnError != 0) {
    ::close(outPipe[0]);
    ::close(errPipe[0]);
    result.err = argv[0] + ": " + std::strerror(spawnError);
    return result;
  }
  pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
  std::string* sinks[2] = {&result.out, &result.err};
  int open = 2;
  char buffer[4096];
  // Both pipes are polled together: reading one to its end first could hang for good while the
  // child blocks on the other, full one. poll ignores an entry whose fd is -1, so a closed stream
  // drops out.
  while (open > 0) {
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        ::close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      }
    }
  }
  for (auto& f : fds)
    if (f.fd >= 0) ::close(f.fd);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

std::optional<std::string> SlurmClient::Submit(const std::vector<std::string>& options, const std::string& script,
                                               std::string* error) {
  std::vector<std::string> argv = {"sbatch", "--parsable"};
  argv.insert(argv.end(), options.begin(), options.end());
  // sbatch takes what follows the script as the script's own arguments, so the options have to
  // come before it.
  argv.push_back(script);
  const CommandOutput r = RunCommand(argv);
  // --parsable prints "jobid" or "jobid;cluster".
  const std::string out = Trim(r.out);
  const std::string job = out.substr(0, out.find(';'));
  // Only digits pass, since the id goes on to name the job record and to the other commands:
  // 812;main gives 812.
  if (r.status != 0 || job.empty() || job.find_first_not_of("0123456789") != std::string::npos) {
    if (error) *error = "sbatch failed" + (Trim(r.err).empty() ? std::string() : ": " + Trim(r.err));
    return std::nullopt;
  }
  return job;
}

bool SlurmClient::Active(const std::string& job, std::string* error) {
  // -h drops the header line, so any output at all means that a task is left.
  const CommandOutput r = RunCommand({"squeue", "-h", "-r", "-j", job, "-t", "PD,R,CG,CF,S,RQ,RS,RH,SI,SO,ST", "-o", "%T"});
  if (r.status != 0) {
    // A job the controller has forgotten is "invalid", which means done.
    if (r.err.find("Invalid job id") != std::string::npos) return false;
    // Any other squeue failure counts as still active, with error set, so a short outage is not
    // taken for the end of the job.
    if (error) *error = "squeue failed: " + Trim(r.err);
    return true;
  }
  if (error) error->clear();
  return !Trim(r.out).empty();
}

std::map<int, TaskState> SlurmClient::ParseScontrol(const std::string& text) {
  std::map<int, TaskState> out;
  std::stringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    std::map<std::string, std::string> fields;
    std::stringstream words(line);
    std::string word;
    while (words >> word) {
      const size_t eq = word.find('=');
      if (eq != std::string::npos) fields.emplace(word.substr(0, eq), word.substr(eq + 1));
    }
    if (!fields.count("ArrayTaskId") || !fields.count("JobState")) continue;
    TaskState state{fields["JobState"], fields.count("ExitCode") ? fields["ExitCode"] : ""};
    for (int index : ParseIndices(fields["ArrayTaskId"])) out[index] = state;
  }
  return out;
}

std::map<int, TaskState> SlurmClient::ParseSacct(const std::string& text) {
  std::map<int, TaskState> out;
  std::stringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    std::vector<std::string> cols;
    std::stringstream ss(line);
    std::string col;
    while (std::getline(ss, col, '|')) cols.push_back(col);
    if (cols.size() < 3) continue;
    const size_t underscore = cols[0].find('_');
    if (underscore == std::string::npos) continue;
    std::string indices = cols[0].substr(underscore + 1);
    // Waiting tasks can share one line: 812_[5-7%2] is cut to 5-7%2, which gives 5, 6 and 7. An id
    // such as 812_4 is used as it is.
    if (!indices.empty() && indices.front() == '[') indices = indices.substr(1, indices.find(']') - 1);
    for (int index : ParseIndices(indices)) out[index] = TaskState{StateWord(cols[1]), cols[2]};
  }
  return out;
}

std::map<int, TaskState> SlurmClient::Tasks(const std::string& job) {
  const CommandOutput acct = RunCommand({"sacct", "-n", "-P", "-X", "-j", job, "-o", "JobID,State,ExitCode"});
  if (acct.status == 0) {
    auto tasks = ParseSacct(acct.out);
    // Accounting that answers but lists no task falls through to the controller. An empty map in
    // the end means that the states are unknown.
    if (!tasks.empty()) return tasks;
  }
  const CommandOutput ctl = RunCommand({"scontrol", "-o", "show", "job", job});
  if (ctl.status == 0) return ParseScontrol(ctl.out);
  return {};
}

}  // namespace borer::lab
