// The persistent data folder in the browser: emscripten's IDBFS keeps the
// folder's files in IndexedDB, but only when asked to write them back
// (FS.syncfs). The folder's files are compared by size and modification
// time after every frame; a change starts a write, and a change during a
// write starts another one as soon as it ends, so the stored copy always
// catches up with the last change, even on a hidden page that has no frames.
// The page asks for a write too when it is hidden or closed.
#include <emscripten.h>
#include <sys/stat.h>
#include <dirent.h>

#include <cstdint>
#include <string>

#include "platform/browser.h"

namespace platform::browser {

namespace {

// After a failed write, the next attempt waits this long unless the folder
// changes first: a full quota is not retried on every frame.
constexpr double kRetryMs = 2000;

struct Folder {
  std::string path;
  std::function<void(const std::string&)> ready;
  StorageState state = StorageState::kLoading;
  std::string problem;
  bool writing = false;
  uint64_t written = 0;   // signature of the files last handed to a write
  uint64_t failedAt = 0;  // signature of the files of the last failed write (0: none)
  double retryAt = 0;
  int writes = 0;
  int failures = 0;
};

Folder& State() {
  static Folder folder;
  return folder;
}

// Size and modification time (nanoseconds) of every file, folded together.
uint64_t Signature(const std::string& path) {
  uint64_t h = 1469598103934665603ull;
  auto mix = [&h](uint64_t v) {
    h ^= v;
    h *= 1099511628211ull;
  };
  DIR* dir = opendir(path.c_str());
  if (!dir) return 0;
  while (dirent* e = readdir(dir)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    struct stat st {};
    if (stat((path + "/" + name).c_str(), &st) != 0) continue;
    for (char c : name) mix(static_cast<unsigned char>(c));
    mix(static_cast<uint64_t>(st.st_size));
    mix(static_cast<uint64_t>(st.st_mtim.tv_sec) * 1000000000ull + static_cast<uint64_t>(st.st_mtim.tv_nsec));
  }
  closedir(dir);
  return h;
}

void StartWrite(uint64_t signature) {
  Folder& f = State();
  f.written = signature;
  f.writing = true;
  // clang-format off
  EM_ASM({
    var report = function(err) {
      var text = err ? String(err.message || err.name || err) : "";
      var p = allocateUTF8(text);
      _borer_storage_written(p);
      _free(p);
    };
    try {
      FS.syncfs(false, report);
    } catch (e) {
      report(e);
    }
  });
  // clang-format on
}

// Starts a write when the folder differs from what was last handed to one.
void WriteIfChanged(bool retryNow) {
  Folder& f = State();
  if (f.writing || (f.state != StorageState::kKept && f.state != StorageState::kFailing)) return;
  const uint64_t now = Signature(f.path);
  if (f.state == StorageState::kFailing) {
    // The same files again only once the pause is over (or the page is going).
    if (now == f.failedAt && !retryNow && emscripten_get_now() < f.retryAt) return;
  } else if (now == f.written) {
    return;
  }
  StartWrite(now);
}

}  // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE void borer_storage_loaded(const char* error) {
  Folder& f = State();
  f.written = Signature(f.path);
  if (error && *error) {
    f.state = StorageState::kUnavailable;
    f.problem = error;
  } else {
    f.state = StorageState::kKept;
  }
  if (auto ready = std::move(f.ready)) ready(error ? error : "");
}

EMSCRIPTEN_KEEPALIVE void borer_storage_written(const char* error) {
  Folder& f = State();
  f.writing = false;
  if (error && *error) {
    ++f.failures;
    if (f.state != StorageState::kFailing)
      emscripten_log(EM_LOG_WARN, "Cannot keep the game's progress in the browser's storage: %s", error);
    f.state = StorageState::kFailing;
    f.problem = error;
    f.failedAt = f.written;
    f.retryAt = emscripten_get_now() + kRetryMs;
    return;
  }
  ++f.writes;
  f.state = StorageState::kKept;
  f.problem.clear();
  f.failedAt = 0;
  // What changed while this write was in flight follows at once.
  WriteIfChanged(false);
}

/// The page is being hidden or closed: write now what has not been.
EMSCRIPTEN_KEEPALIVE void borer_storage_flush() { WriteIfChanged(true); }

}  // extern "C"

void MountPersistentFolder(const std::string& folder, std::function<void(const std::string& error)> ready) {
  Folder& f = State();
  f.path = folder;
  f.ready = std::move(ready);
  // clang-format off
  EM_ASM({
    var path = UTF8ToString($0);
    var done = function(err) {
      var text = err ? String(err.message || err.name || err) : "";
      var p = allocateUTF8(text);
      _borer_storage_loaded(text ? p : 0);
      _free(p);
    };
    FS.mkdirTree(path);
    // Some private modes offer no IndexedDB, or one that refuses to open:
    // the folder then stays in memory and the game plays without saving.
    var idb = null;
    try { idb = window.indexedDB; } catch (e) { idb = null; }
    if (!idb) {
      done(new Error("this browser gives the page no storage (IndexedDB)"));
      return;
    }
    try {
      FS.mount(IDBFS, {}, path);
      FS.syncfs(true, function(err) {
        if (err) {
          try { FS.unmount(path); FS.mkdirTree(path); } catch (e) {}
        }
        done(err);
      });
    } catch (e) {
      done(e);
      return;
    }
    var flush = function() { if (Module._borer_storage_flush) Module._borer_storage_flush(); };
    document.addEventListener("visibilitychange", function() {
      if (document.visibilityState === "hidden") flush();
    });
    window.addEventListener("pagehide", flush);
  }, folder.c_str());
  // clang-format on
}

void KeepPersistentFolder() { WriteIfChanged(false); }

StorageState persistentState() { return State().state; }
const std::string& persistentProblem() { return State().problem; }
int persistentWrites() { return State().writes; }
int failedPersistentWrites() { return State().failures; }

}  // namespace platform::browser
