// The persistent data folder in the browser: emscripten's IDBFS keeps the
// folder's files in IndexedDB, but only when asked to write them back
// (FS.syncfs). The folder's files are compared by size and modification
// time after every frame; a change starts a write, and a change during a
// write starts another one when it ends, so the stored copy always catches
// up with the last change.
#include <emscripten.h>
#include <sys/stat.h>
#include <dirent.h>

#include <cstdint>
#include <string>

#include "platform/browser.h"

namespace platform::browser {

namespace {

struct Folder {
  std::string path;
  std::function<void(const std::string&)> ready;
  bool mounted = false;
  bool writing = false;
  uint64_t written = 0;   // signature of the files last handed to a write
  int writes = 0;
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

}  // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE void borer_storage_loaded(const char* error) {
  Folder& f = State();
  f.mounted = true;
  f.written = Signature(f.path);
  if (auto ready = std::move(f.ready)) ready(error ? error : "");
}

EMSCRIPTEN_KEEPALIVE void borer_storage_written(const char* error) {
  Folder& f = State();
  f.writing = false;
  ++f.writes;
  if (error && *error) {
    emscripten_log(EM_LOG_WARN, "Cannot keep the game's progress in the browser's storage: %s", error);
    f.written = 0;  // try again after the next frame
  }
}

}  // extern "C"

void MountPersistentFolder(const std::string& folder, std::function<void(const std::string& error)> ready) {
  Folder& f = State();
  f.path = folder;
  f.ready = std::move(ready);
  // clang-format off
  EM_ASM({
    var path = UTF8ToString($0);
    var done = function(err) {
      var text = err ? String(err.message || err) : "";
      var p = allocateUTF8(text);
      _borer_storage_loaded(text ? p : 0);
      _free(p);
    };
    try {
      FS.mkdirTree(path);
      FS.mount(IDBFS, {}, path);
      FS.syncfs(true, done);
    } catch (e) {
      done(e);
    }
  }, folder.c_str());
  // clang-format on
}

void KeepPersistentFolder() {
  Folder& f = State();
  if (!f.mounted || f.writing) return;
  const uint64_t now = Signature(f.path);
  if (now == f.written) return;
  f.written = now;
  f.writing = true;
  EM_ASM({
    FS.syncfs(false, function(err) {
      var text = err ? String(err.message || err) : "";
      var p = allocateUTF8(text);
      _borer_storage_written(p);
      _free(p);
    });
  });
}

int persistentWrites() { return State().writes; }

}  // namespace platform::browser
