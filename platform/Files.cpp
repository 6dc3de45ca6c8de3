#include "platform/Files.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

namespace platform {

namespace fs = std::filesystem;

namespace {

void SetError(std::string* error, std::string text) {
  if (error) *error = std::move(text);
}

std::string Errno(int err) { return std::strerror(err); }

// Writes all of `bytes`, retrying short writes and interrupted calls.
bool WriteAll(int fd, std::string_view bytes, int* err) {
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      *err = errno;
      return false;
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return true;
}

std::string FolderOf(const std::string& path) {
  fs::path parent = fs::path(path).parent_path();
  return parent.empty() ? std::string(".") : parent.string();
}

// Makes a rename or a file creation inside `folder` durable. Some file
// systems cannot sync a folder (EINVAL); there is nothing more to do there.
bool SyncFolder(const std::string& folder, int* err) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    *err = errno;
    return false;
  }
  int rc = ::fsync(fd);
  int saved = errno;
  ::close(fd);
  if (rc != 0 && saved != EINVAL) {
    *err = saved;
    return false;
  }
  return true;
}

bool IsFolder(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsSymlink(const std::string& path) {
  struct stat st{};
  return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// An existing last folder of EnsurePrivateFolder: never a symlink, and
// without access for group and others. Its owner's bits stay as they are (a
// folder made read-only stays read-only).
bool MakePrivate(const std::string& folder, std::string* error, std::string* warning) {
  struct stat st{};
  if (::lstat(folder.c_str(), &st) != 0) {
    SetError(error, "Cannot use folder " + folder + ": " + Errno(errno));
    return false;
  }
  if (S_ISLNK(st.st_mode)) {
    SetError(error, "Cannot use folder " + folder + ": it is a symbolic link");
    return false;
  }
  if (!S_ISDIR(st.st_mode)) {
    SetError(error, "Cannot create folder " + folder + ": " + folder + " exists and is not a folder");
    return false;
  }
  const mode_t mode = st.st_mode & 07777;
  if ((mode & 077) == 0) return true;
  if (::chmod(folder.c_str(), mode & 0700) != 0) {
    char octal[8];
    std::snprintf(octal, sizeof octal, "%04o", static_cast<unsigned>(mode));
    if (warning)
      *warning = "The folder " + folder + " is open to other users (mode " + octal +
                 ") and cannot be made private: " + Errno(errno);
  }
  return true;
}

}  // namespace

std::string DefaultDataFolder() {
  // Only an absolute XDG_DATA_HOME counts; a relative one is to be ignored.
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && xdg[0] == '/') {
    return (fs::path(xdg) / "borer").string();
  }
  std::string home;
  if (const char* h = std::getenv("HOME"); h && h[0] != '\0') {
    home = h;
  } else {
    std::vector<char> buf(16384);
    struct passwd pw{};
    struct passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_dir)
      home = found->pw_dir;
  }
  if (home.empty()) return {};
  return (fs::path(home) / ".local" / "share" / "borer").string();
}

bool EnsurePrivateFolder(const std::string& path, std::string* error, std::string* warning) {
  if (path.empty()) {
    SetError(error, "Cannot create the data folder: the path is empty");
    return false;
  }
  fs::path target = fs::path(path).lexically_normal();
  if (!target.has_filename() && target.has_parent_path() && target != target.root_path())
    target = target.parent_path();  // "a/b/" names the folder "a/b"

  // Parents get the usual mode; only the folder itself is made private.
  fs::path prefix;
  for (auto it = target.begin(); it != target.end(); ++it) {
    prefix /= *it;
    bool last = std::next(it) == target.end();
    std::string p = prefix.string();
    if (p.empty() || (!last && IsFolder(p))) continue;
    if (::mkdir(p.c_str(), last ? 0700 : 0755) == 0) {
      // mkdir honours the umask; the data folder is 0700 whatever it is.
      if (last && ::chmod(p.c_str(), 0700) != 0) {
        SetError(error, "Cannot make " + p + " private: " + Errno(errno));
        return false;
      }
      continue;
    }
    int err = errno;
    if (err == EEXIST && last) return MakePrivate(p, error, warning);
    if (err == EEXIST && IsFolder(p)) continue;
    if (err == EEXIST) {
      SetError(error, "Cannot create folder " + target.string() + ": " + p + " exists and is not a folder");
    } else {
      SetError(error, "Cannot create folder " + p + ": " + Errno(err));
    }
    return false;
  }
  return true;
}

bool WriteFileAtomic(const std::string& path, std::string_view bytes, std::string* error) {
  if (path.empty()) {
    SetError(error, "Cannot write a file with an empty path");
    return false;
  }
  if (IsSymlink(path)) {
    SetError(error, "Cannot write " + path + ": it is a symbolic link");
    return false;
  }
  // The temporary file sits beside the target so the rename never crosses a file system.
  // It has no name while it is written and synced (O_TMPFILE), so a kill in that long part
  // leaves nothing behind; it gets the one fixed name path + ".tmp" just before the rename,
  // and a file of that name left by a kill in between is replaced by the next write.
  const std::string tmp = path + kTemporarySuffix;
  const std::string folder = FolderOf(path);
  int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  const bool unnamed = fd >= 0;
  if (!unnamed) {
    // A file system without unnamed files: write under the fixed name straight away.
    ::unlink(tmp.c_str());
    fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  }
  if (fd < 0) {
    SetError(error, "Cannot write " + path + ": cannot create a temporary file in " + folder + ": " + Errno(errno));
    return false;
  }
  bool named = !unnamed;
  auto fail = [&](const std::string& what, int err) {
    if (fd >= 0) ::close(fd);
    if (named) ::unlink(tmp.c_str());
    SetError(error, "Cannot write " + path + ": " + what + ": " + Errno(err));
    return false;
  };
  int err = 0;
  if (!WriteAll(fd, bytes, &err)) return fail("write failed", err);
  if (::fsync(fd) != 0) return fail("fsync failed", errno);
  if (unnamed) {
    ::unlink(tmp.c_str());  // a leftover of an earlier kill
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, tmp.c_str(), AT_SYMLINK_FOLLOW) != 0)
      return fail("cannot name the temporary file", errno);
    named = true;
  }
  int rc = ::close(fd);
  fd = -1;
  if (rc != 0) return fail("close failed", errno);
  if (::rename(tmp.c_str(), path.c_str()) != 0) return fail("rename failed", errno);
  // The content is in place now; without the folder sync the rename itself
  // may not survive a power loss, which the caller is told about.
  if (!SyncFolder(FolderOf(path), &err)) {
    SetError(error, "Wrote " + path + " but could not sync its folder: " + Errno(err));
    return false;
  }
  return true;
}

bool FileHolds(const std::string& path, std::string_view bytes) {
  int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st{};
  bool same = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
              static_cast<unsigned long long>(st.st_size) == bytes.size();
  // One byte more than expected is asked for, so a file that grew since the stat shows it.
  std::string content(bytes.size() + 1, '\0');
  std::size_t got = 0;
  while (same && got < content.size()) {
    ssize_t n = ::read(fd, content.data() + got, content.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) same = false;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  return same && got == bytes.size() && std::string_view(content.data(), got) == bytes;
}

std::optional<std::string> ReadFile(const std::string& path, std::string* error, std::size_t maxBytes) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    SetError(error, "Cannot read " + path + ": " + Errno(errno));
    return std::nullopt;
  }
  struct stat st{};
  if (::fstat(fd, &st) != 0) {
    int err = errno;
    ::close(fd);
    SetError(error, "Cannot read " + path + ": " + Errno(err));
    return std::nullopt;
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    SetError(error, "Cannot read " + path + ": not a regular file");
    return std::nullopt;
  }
  auto tooLarge = [&] {
    ::close(fd);
    SetError(error, "Cannot read " + path + ": larger than the limit of " + std::to_string(maxBytes) + " bytes");
    return std::nullopt;
  };
  if (static_cast<unsigned long long>(st.st_size) > maxBytes) return tooLarge();

  std::string out;
  out.reserve(static_cast<std::size_t>(st.st_size));
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      ::close(fd);
      SetError(error, "Cannot read " + path + ": " + Errno(err));
      return std::nullopt;
    }
    if (n == 0) break;
    // The file may grow while it is read; the limit holds on what is read.
    if (out.size() + static_cast<std::size_t>(n) > maxBytes) return tooLarge();
    out.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return out;
}

bool SyncFile(const std::string& path, std::string* error) {
  int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    SetError(error, "Cannot sync " + path + ": " + Errno(errno));
    return false;
  }
  const bool ok = ::fdatasync(fd) == 0;
  const int err = errno;
  ::close(fd);
  if (!ok) SetError(error, "Cannot sync " + path + ": " + Errno(err));
  return ok;
}

bool AppendLine(const std::string& path, std::string_view line, std::string* error, AppendSync sync) {
  if (line.find('\n') != std::string_view::npos) {
    SetError(error, "Cannot append to " + path + ": the line contains a newline");
    return false;
  }
  bool created = false;
  // O_NOFOLLOW: a symlink planted where the file belongs is refused (ELOOP).
  constexpr int kFlags = O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC;
  int fd = ::open(path.c_str(), kFlags);
  if (fd < 0 && errno == ENOENT) {
    fd = ::open(path.c_str(), kFlags | O_CREAT | O_EXCL, 0600);
    if (fd >= 0) created = true;
    else if (errno == EEXIST) fd = ::open(path.c_str(), kFlags);
  }
  if (fd < 0) {
    SetError(error, "Cannot append to " + path + ": " + (errno == ELOOP ? "it is a symbolic link" : Errno(errno)));
    return false;
  }
  // One write of the whole line keeps concurrent appends from interleaving.
  std::string record;
  record.reserve(line.size() + 1);
  record.append(line).push_back('\n');
  int err = 0;
  bool ok = WriteAll(fd, record, &err);
  if (ok && sync == AppendSync::Now && ::fdatasync(fd) != 0) {
    ok = false;
    err = errno;
  }
  if (::close(fd) != 0 && ok) {
    ok = false;
    err = errno;
  }
  if (ok && created && !SyncFolder(FolderOf(path), &err)) ok = false;
  if (!ok) SetError(error, "Cannot append to " + path + ": " + Errno(err));
  return ok;
}

}  // namespace platform
