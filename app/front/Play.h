#pragma once
// `borer play` (also `borer` with no command): the game in a window, with the
// real frame clock, until the window closes or the given seconds have run.
// Without a display it can still render through SDL's offscreen driver
// (SDL_VIDEODRIVER=offscreen) and write the last frame as a PNG; with no
// display, no driver asked for and no end, it says how and stops.
#include "app/cli/PlayOptions.h"

namespace borer {

/// Runs the game in a window; returns the process exit code.
int RunPlay(const PlayOptions& options);

}  // namespace borer
