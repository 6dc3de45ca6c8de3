#pragma once
// The window front end (SDL, OpenGL, Dear ImGui and what they bring) is a
// module of its own, opened only by `borer play`: the headless commands and
// `--version` never load the window's libraries. It is found beside the
// program as the assets are: the build tree's copy next to the program, the
// installed one in `<prefix>/lib/borer` (or `lib/games/borer` when installed
// as Debian's games are).
#include <string>
#include <vector>

#include "app/cli/PlayOptions.h"

namespace borer {

/// The module's file name.
inline constexpr const char* kWindowModuleName = "borer-window.so";

/// The entry point the module exports: runs `play` and returns its exit code.
/// The name carries the version of PlayOptions' layout, so a module of
/// another build with another layout is not found rather than misread.
inline constexpr const char* kWindowModuleEntry = "borer_window_run_play_v1";
using WindowModuleEntry = int (*)(const PlayOptions* options);

/// The paths to try, in order, for a program in `programFolder`.
std::vector<std::string> WindowModuleCandidates(const std::string& programFolder);

/// Opens the module and runs `play` in it; when it cannot be opened, says so
/// on standard error, naming every path tried, and returns kExitFailure.
int RunPlayInWindowModule(const PlayOptions& options);

}  // namespace borer
