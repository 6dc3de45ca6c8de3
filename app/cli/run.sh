#!/bin/sh
# `make run`: play in a window, or simulate headless when there is no display.
# Each step that takes more than a moment says what it does first, so a slow
# machine never looks hung.
BUILD=${1:-build}
if [ -n "$DISPLAY" ] || [ -n "$WAYLAND_DISPLAY" ]; then
  echo "Opening the game window ('borer play'; close it to stop, progress is saved)."
  exec "$BUILD/borer" play
fi
echo "No display found (DISPLAY and WAYLAND_DISPLAY are unset): running 'borer sim --seconds 120' instead."
"$BUILD/borer" sim --seconds 120 || exit $?
# A picture of where the simulation left the game, rendered without a display
# (the same data folder, so the same money and upgrades) from a few seconds of
# fixed 60 fps frames.
if "$BUILD/borer" play --help >/dev/null 2>&1; then
  echo "Rendering a picture of the game offscreen to $BUILD/borer-screenshot.png (5 s of game; up to a minute on a busy machine)..."
  if SDL_VIDEODRIVER=offscreen "$BUILD/borer" play --seconds 5 --fps 60 --screenshot "$BUILD/borer-screenshot.png" >/dev/null; then
    echo "Screenshot written to $BUILD/borer-screenshot.png"
  else
    echo "No screenshot: the offscreen renderer did not start (see the message above)."
  fi
fi
