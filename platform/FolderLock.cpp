#include "platform/FolderLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace platform {

namespace {

long ReadPid(int fd) {
  char buf[32] = {};
  ssize_t n = ::pread(fd, buf, sizeof buf - 1, 0);
  if (n <= 0) return 0;
  char* end = nullptr;
  long pid = std::strtol(buf, &end, 10);
  return pid > 0 ? pid : 0;
}

}  // namespace

FolderLock::Result FolderLock::Acquire(const std::string& folder, std::unique_ptr<FolderLock>* lock, long* otherPid,
                                       std::string* error) {
  const std::string path = (std::filesystem::path(folder) / kFileName).string();
  if (otherPid) *otherPid = 0;
  // O_NOFOLLOW: a symlink planted in the lock file's place is never written through.
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    int err = errno;
    if (error)
      *error = err == ELOOP ? "cannot lock the data folder " + folder + ": " + path + " is a symbolic link"
                            : "cannot lock the data folder " + folder + ": cannot open " + path + ": " +
                                  std::strerror(err);
    return Result::Unavailable;
  }
  int rc;
  do rc = ::flock(fd, LOCK_EX | LOCK_NB);
  while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    int err = errno;
    if (err == EWOULDBLOCK) {
      long pid = ReadPid(fd);
      ::close(fd);
      if (otherPid) *otherPid = pid;
      if (error)
        *error = "the data folder " + folder + " is in use by another borer process" +
                 (pid > 0 ? " (pid " + std::to_string(pid) + ")" : std::string());
      return Result::Busy;
    }
    ::close(fd);
    if (error) *error = "cannot lock the data folder " + folder + ": " + std::strerror(err);
    return Result::Unavailable;
  }
  // Ours now: the file holds our id for whoever is refused next.
  const std::string pid = std::to_string(static_cast<long>(::getpid())) + "\n";
  if (::ftruncate(fd, 0) == 0) {
    ssize_t ignored = ::pwrite(fd, pid.data(), pid.size(), 0);
    (void)ignored;  // the id is a courtesy; the lock is what counts
  }
  ::fchmod(fd, 0600);
  lock->reset(new FolderLock(fd, path));
  return Result::Locked;
}

FolderLock::~FolderLock() {
  // Closing releases the lock; the file stays, as removing it would race
  // with a process that has just opened it.
  ::close(fd_);
}

}  // namespace platform
