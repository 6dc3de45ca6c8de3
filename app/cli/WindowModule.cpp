#include "app/cli/WindowModule.h"

#include <dlfcn.h>

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "app/cli/CommandLine.h"

namespace borer {

namespace fs = std::filesystem;

std::vector<std::string> WindowModuleCandidates(const std::string& programFolder) {
  if (programFolder.empty()) return {};
  const fs::path here(programFolder);
  return {
      (here.parent_path() / "lib" / "borer" / kWindowModuleName).string(),
      // Installed as Debian's games are: /usr/games/borer, /usr/lib/games/borer.
      (here.parent_path() / "lib" / "games" / "borer" / kWindowModuleName).string(),
      (here / kWindowModuleName).string(),
  };
}

int RunPlayInWindowModule(const PlayOptions& options) {
  // Usage problems are told without loading the window's libraries.
  if (std::string p = PlayOptionsProblem(options); !p.empty()) return UsageError("play", p);
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  const std::vector<std::string> tried = WindowModuleCandidates(ec ? std::string() : exe.parent_path().string());
  for (const std::string& path : tried) {
    if (!fs::is_regular_file(path, ec)) continue;
    // The module's undefined symbols are the program's own (the game, the SDK): resolve them all now,
    // so a module that does not fit this program fails here, not in the middle of a frame.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
      const char* why = dlerror();
      std::fprintf(stderr, "borer play: could not load the window front end: %s\n", why ? why : path.c_str());
      return kExitFailure;
    }
    auto entry = reinterpret_cast<WindowModuleEntry>(dlsym(handle, kWindowModuleEntry));
    if (!entry) {
      std::fprintf(stderr, "borer play: %s is not this program's window front end (no %s)\n", path.c_str(),
                   kWindowModuleEntry);
      return kExitFailure;
    }
    // Never closed: the window's libraries keep threads and exit handlers of their own.
    return entry(&options);
  }
  std::fprintf(stderr, "borer play: the window front end (%s) is not installed; looked in: %s\n", kWindowModuleName,
               tried.empty() ? "(the program's folder is unknown)" : JoinNames(tried).c_str());
  return kExitFailure;
}

}  // namespace borer
