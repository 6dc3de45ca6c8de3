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

/// Writes the mounted folder back to the browser's storage when one of its
/// files changed since the last write (cheap when nothing did: called after
/// every frame, so every change is kept within a frame or two).
void KeepPersistentFolder();
/// Writes completed so far, and whether the last one failed (for the page).
int persistentWrites();

/// Runs `frame(seconds)` on each of the browser's animation frames from now
/// on, with the real time since the previous one (the first one counts a
/// 60th of a second). Returns at once; the frames come once the caller has
/// returned to the browser.
void RunAnimationFrames(std::function<void(double seconds)> frame);

/// The page's CSS size in pixels (the window the game fills).
int ViewportWidth();
int ViewportHeight();

/// A query parameter of the page's URL, when the page was loaded from this
/// machine (localhost): the page's own options for development and tests,
/// which a page served to players ignores.
std::optional<std::string> LocalPageParameter(const std::string& name);

/// Tells the page that the game runs (hides the loading text) or that it
/// cannot, with `message` shown instead of the game.
void ReportStarted();
void ReportFailure(const std::string& message);

}  // namespace platform::browser
