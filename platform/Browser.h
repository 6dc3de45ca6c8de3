#pragma once
// What the browser build does differently from the desktop, behind one
// interface (platform/browser/, compiled by the browser build only): the
// persistent data folder kept in the browser's storage, the frame loop on
// the browser's animation frames, and what the page tells the program.
#include <functional>
#include <optional>
#include <string>

namespace platform::browser {

/// Mounts the browser's persistent storage (IndexedDB) at `folder` and loads
/// what an earlier visit kept there; `ready` runs once that is done, with an
/// error text when the storage could not be read (the folder then starts
/// empty and lives in memory only).
void MountPersistentFolder(const std::string& folder, std::function<void(const std::string& error)> ready);

/// Hands the mounted folder to the browser's storage when one of its files
/// changed since the last write (cheap when nothing did: called after every
/// frame, so a change leaves in the frame it is made). A change made while a
/// write is in flight is written when that write ends, frames or not, and the
/// page writes too when it is hidden or closed. A write that fails is tried
/// again a little later, and at the next change.
void KeepPersistentFolder();

/// Where the game's progress stands with the browser's storage.
enum class StorageState {
  kLoading,      ///< not mounted yet
  kKept,         ///< every write so far succeeded
  kUnavailable,  ///< no storage (none offered, refused): progress lasts until the page closes
  kFailing,      ///< the last write failed (a full quota, ...): being tried again
};
StorageState persistentState();
/// Why the storage is unavailable or the last write failed; empty otherwise.
const std::string& persistentProblem();
/// Writes that succeeded, and writes that failed, so far.
int persistentWrites();
int failedPersistentWrites();

/// Runs `frame(seconds)` on each of the browser's animation frames from now
/// on, with the real time since the previous one (the first one counts a
/// 60th of a second). Returns at once; the frames come once the caller has
/// returned to the browser.
void RunAnimationFrames(std::function<void(double seconds)> frame);

/// The page's CSS size in pixels (the window the game fills).
int ViewportWidth();
int ViewportHeight();

/// The edges of the page a notch, rounded corners or the home indicator
/// cover, in CSS pixels (the browser's safe-area insets; 0 where none).
struct SafeArea {
  float left = 0, top = 0, right = 0, bottom = 0;
};
SafeArea SafeAreaInsets();

/// A query parameter of the page's URL, when the page was loaded from this
/// machine (localhost): the page's own options for development and tests,
/// which a page served to players ignores.
std::optional<std::string> LocalPageParameter(const std::string& name);

/// Tells the page that the game runs (hides the loading text) or that it
/// cannot, with `message` shown instead of the game.
void ReportStarted();
void ReportFailure(const std::string& message);

}  // namespace platform::browser
