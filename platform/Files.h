#pragma once
// Files in the persistent data folder: where it is, creating it privately,
// whole-file atomic replacement, bounded reads and durable line appends.
//
// Every function reports failure through its result and a readable `error`
// (which may be null when the caller does not want the text); none throws.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

/// Largest file ReadFile accepts by default (our files are a few kilobytes).
inline constexpr std::size_t kMaxReadFileBytes = 64u << 20;

/// `$XDG_DATA_HOME/borer`, or `~/.local/share/borer` when XDG_DATA_HOME is unset, empty or relative.
std::string DefaultDataFolder();

/// Creates `path` and any missing parents; the last folder is created with mode 0700, and an existing one
/// loses any access by group and others. True when it exists as a folder. A symbolic link in the last
/// folder's place is an error. When a shared folder cannot be made private, the run goes on and `warning`
/// (when given) says so.
bool EnsurePrivateFolder(const std::string& path, std::string* error, std::string* warning = nullptr);

/// Suffix of the temporary file WriteFileAtomic renames over `path`; only a kill between its
/// naming and its rename leaves one behind, and the next write of `path` replaces it.
inline constexpr const char* kTemporarySuffix = ".tmp";

/// Replaces `path` with `bytes` all at once (temporary file in the same folder, fsync, rename, fsync of the folder).
/// A symbolic link at `path` is an error: it is neither followed nor replaced.
bool WriteFileAtomic(const std::string& path, std::string_view bytes, std::string* error);

/// True when `path` is a regular file, not a symbolic link, holding exactly `bytes`: a save
/// that would write the same bytes again can leave the file as it is.
bool FileHolds(const std::string& path, std::string_view bytes);

/// The whole content of `path`, or nullopt when it is missing, unreadable, not a regular file or over `maxBytes`.
std::optional<std::string> ReadFile(const std::string& path, std::string* error,
                                    std::size_t maxBytes = kMaxReadFileBytes);

/// When AppendLine waits for the disk: `Now` syncs the line before returning; `Later` leaves it
/// written (a killed process loses nothing) for a SyncFile that gathers several lines' syncs.
enum class AppendSync { Now, Later };

/// Appends `line` and a newline to `path` (created 0600 when missing) and syncs it to disk; `line` must not contain a newline.
/// A symbolic link at `path` is an error, never written through. A new file's folder is synced either way.
bool AppendLine(const std::string& path, std::string_view line, std::string* error, AppendSync sync = AppendSync::Now);

/// Syncs the data of `path` to disk (what AppendSync::Later left written); a symbolic link is not followed.
bool SyncFile(const std::string& path, std::string* error);

}  // namespace platform
