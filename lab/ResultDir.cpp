/*
 * Collects a result's files in a staging folder and renames that folder to its final path. Begin
 * creates it, Write fills it and Publish moves it. The published_ flag says whether an object
 * still owns a staging folder, and the destructor removes the folder while it does.
 */
#include "lab/ResultDir.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

#include "platform/Files.h"

namespace borer::lab {

namespace fs = std::filesystem;

namespace {

constexpr const char* kStagingMark = ".staging-";

// Flushes the folder's own entries, the names in it, which syncing a file's contents need not
// cover. Failures are ignored.
void SyncFolder(const fs::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

std::optional<ResultDir> ResultDir::Begin(const fs::path& path, std::string* error) {
  std::error_code ec;
  // symlink_status does not follow links, so even a dangling link counts as existing.
  if (fs::exists(fs::symlink_status(path, ec))) {
    if (error) *error = path.string() + " already exists";
    return std::nullopt;
  }
  const fs::path parent = path.has_parent_path() ? path.parent_path() : fs::path(".");
  fs::create_directories(parent, ec);
  // A sibling stays on the same filesystem, which rename() needs. Process 4321 builds "runs/7" in
  // "runs/7.staging-4321".
  const fs::path staging = parent / (path.filename().string() + kStagingMark + std::to_string(::getpid()));
  fs::remove_all(staging, ec);
  if (!fs::create_directory(staging, ec)) {
    if (error) *error = "cannot make " + staging.string() + ": " + (ec ? ec.message() : "it exists");
    return std::nullopt;
  }
  return ResultDir(path, staging);
}

ResultDir::ResultDir(ResultDir&& other) noexcept
    : path_(std::move(other.path_)), staging_(std::move(other.staging_)), published_(other.published_) {
  // Marks the moved-from object as owning nothing, so its destructor leaves the folder alone.
  other.published_ = true;
}

ResultDir& ResultDir::operator=(ResultDir&& other) noexcept {
  if (this == &other) return *this;
  if (!published_) {
    std::error_code ec;
    fs::remove_all(staging_, ec);
  }
  path_ = std::move(other.path_);
  staging_ = std::move(other.staging_);
  published_ = other.published_;
  other.published_ = true;
  return *this;
}

ResultDir::~ResultDir() {
  if (published_) return;
  std::error_code ec;
  fs::remove_all(staging_, ec);
}

bool ResultDir::Write(const std::string& name, std::string_view bytes, std::string* error) {
  return platform::WriteFileAtomic((staging_ / name).string(), bytes, error);
}

bool ResultDir::Publish(std::string* error) {
  // Synced before the rename, so the final name does not reach the disk ahead of the entries.
  SyncFolder(staging_);
  // rename() will not replace a folder that has files, so a result that
  // another process published first is kept.
  if (::rename(staging_.c_str(), path_.c_str()) != 0) {
    if (error) *error = "cannot publish " + path_.string() + ": " + std::strerror(errno);
    return false;
  }
  published_ = true;
  SyncFolder(path_.has_parent_path() ? path_.parent_path() : fs::path("."));
  return true;
}

bool ResultDir::IsStaging(const fs::path& path) {
  return path.filename().string().find(kStagingMark) != std::string::npos;
}

}  // namespace borer::lab
