#pragma once
// One process per data folder: an exclusive lock on a lock file inside it,
// held for the life of the process. Two programs sharing a folder would
// overwrite each other's preferences, so the second one is refused.
//
// The lock is an flock(2) on "borer.lock": the kernel releases it when the
// holder exits or dies, so a crash never leaves the folder locked. The file
// holds the holder's process id, which a refused process names.
#include <memory>
#include <string>

namespace platform {

class FolderLock {
 public:
  enum class Result {
    Locked,       ///< this process holds the folder
    Busy,         ///< another process holds it
    Unavailable,  ///< no lock file can be made there (a read-only folder, a symlink in its place...)
  };

  /// The lock file's name inside the folder.
  static constexpr const char* kFileName = "borer.lock";

  /// Tries once, without waiting. On Busy, `otherPid` gets the holder's id
  /// (0 when it cannot be told); on Busy and Unavailable `error` says why,
  /// naming the folder.
  static Result Acquire(const std::string& folder, std::unique_ptr<FolderLock>* lock, long* otherPid,
                        std::string* error);

  ~FolderLock();
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

  const std::string& path() const { return path_; }

 private:
  FolderLock(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  int fd_;
  std::string path_;
};

}  // namespace platform
