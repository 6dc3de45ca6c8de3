// The persistent data folder in the browser: emscripten's IDBFS loads the
// folder's files from IndexedDB when the page starts. Writing them back is
// ours: IDBFS's own write (FS.syncfs) first reads the whole store back, a
// round trip before anything is written, and it never reports a write the
// browser aborted (a full quota), so the game would wait on it for ever.
//
// The folder's files are compared by size and modification time after every
// frame; a change starts a write at once: one IndexedDB transaction, in the
// layout IDBFS reads, holding every file changed since the last write that
// succeeded, committed as soon as it is queued. A change during a write
// starts another one as soon as it ends, so the stored copy always catches
// up with the last change, even on a hidden page that has no frames; the
// page writes too when it is hidden or closed, in flight or not.
#include <emscripten.h>
#include <sys/stat.h>
#include <dirent.h>

#include <cstdint>
#include <string>

#include "platform/Browser.h"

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
  int writing = 0;  // writes in flight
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
  ++f.writing;
  // clang-format off
  EM_ASM({
    var root = UTF8ToString($0);
    var report = function(err) {
      var text = err ? String((err.name ? err.name + ": " : "") + (err.message || err)) : "";
      var p = allocateUTF8(text);
      _borer_storage_written(p);
      _free(p);
    };
    // What the store holds: path -> "mtime size" of the copy last written
    // (made when the folder was loaded: see MountPersistentFolder).
    var stored = Module.borerStored || (Module.borerStored = {});
    var write = function(db) {
      var tx; var now; var put;
      try {
        now = Module.borerFolderFiles(root);
        put = Object.keys(now).filter(function(p) { return stored[p] !== now[p]; });
        tx = db.transaction(([IDBFS.DB_STORE_NAME]), "readwrite");
        var store = tx.objectStore(IDBFS.DB_STORE_NAME);
        put.sort().forEach(function(p) {
          var st = FS.stat(p);
          var entry = { timestamp: st.mtime, mode: st.mode };
          if (FS.isFile(st.mode)) entry.contents = MEMFS.getFileDataAsTypedArray(FS.lookupPath(p).node);
          store.put(entry, p);
        });
        Object.keys(stored).forEach(function(p) { if (!(p in now)) store.delete(p); });
      } catch (e) {
        if (tx) try { tx.abort(); } catch (ignored) {}
        report(e);
        return;
      }
      var finished = false;
      tx.oncomplete = function() {
        if (finished) return;
        finished = true;
        Object.keys(stored).forEach(function(p) { if (!(p in now)) delete stored[p]; });
        put.forEach(function(p) { stored[p] = now[p]; });
        report(null);
      };
      tx.onabort = function() {
        if (finished) return;
        finished = true;
        // A connection opened under a full quota may keep that quota: the
        // next write opens a fresh one.
        try { db.close(); } catch (ignored) {}
        if (IDBFS.dbs[root] === db) delete IDBFS.dbs[root];
        report(tx.error || new Error("the browser aborted the write"));
      };
      tx.onerror = function(e) { e.stopPropagation(); };  // the abort that follows reports it
      if (tx.commit) tx.commit();  // written now, not when the page next idles
    };
    var open = IDBFS.dbs[root];
    if (open) {
      write(open);
    } else {
      IDBFS.getDB(root, function(err, db) {
        if (err) report(err);
        else write(db);
      });
    }
  }, f.path.c_str());
  // clang-format on
}

// Starts a write when the folder differs from what was last handed to one;
// `urgent` (the page is going) writes even while another write is in flight.
void WriteIfChanged(bool urgent) {
  Folder& f = State();
  if (f.state != StorageState::kKept && f.state != StorageState::kFailing) return;
  if (f.writing > 0 && !urgent) return;
  const uint64_t now = Signature(f.path);
  if (f.state == StorageState::kFailing) {
    // The same files again only once the pause is over (or the page is going).
    if (now == f.failedAt && !urgent && emscripten_get_now() < f.retryAt) return;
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
  --f.writing;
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
    // Every file and folder below `root`: path -> "mtime size".
    Module.borerFolderFiles = function(root) {
      var files = {};
      var walk = function(dir) {
        FS.readdir(dir).forEach(function(name) {
          if (name === "." || name === "..") return;
          var p = dir + "/" + name;
          var st = FS.stat(p);
          files[p] = st.mtime.getTime() + " " + st.size;
          if (FS.isDir(st.mode)) walk(p);
        });
      };
      walk(root);
      return files;
    };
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
        } else {
          // The store holds exactly what was loaded: later writes send only
          // what changed since (see StartWrite).
          Module.borerStored = Module.borerFolderFiles(path);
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
