#!/bin/sh
# `make run`: play in a window, or simulate headless when there is no display.
BUILD=${1:-build}
if [ -n "$DISPLAY" ] || [ -n "$WAYLAND_DISPLAY" ]; then
  exec "$BUILD/borer" play
fi
echo "No display found (DISPLAY and WAYLAND_DISPLAY are unset): running 'borer sim --seconds 120' instead."
"$BUILD/borer" sim --seconds 120 || exit $?
if "$BUILD/borer" play --help >/dev/null 2>&1; then
  SDL_VIDEODRIVER=offscreen "$BUILD/borer" play --seconds 120 --screenshot "$BUILD/borer-screenshot.png" >/dev/null \
    && echo "Screenshot written to $BUILD/borer-screenshot.png"
fi
