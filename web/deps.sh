#!/bin/sh
# Builds the browser build's libraries (SDL2, Bullet, SQLite, Dear ImGui) from
# Debian's own source packages with emscripten, into a cache folder that the
# build folders and `make clean` leave alone. Each library is built once per
# source version; a finished one is marked by its stamp file.
#
#   web/deps.sh CACHE_DIR [JOBS]
#
# The sources are fetched first, then the libraries build side by side
# (Dear ImGui's backends after SDL2, whose headers they include), each saying
# when it starts and ends. SDL2 is built with only the parts the game uses
# (video, events, timers, OpenGL ES) and its configure checks answered from
# web/sdl2_emscripten_checks.cmake when emcc is the version they were
# recorded with.
#
# The source packages come through a private apt configuration (its own
# source list, lists and archive folders under CACHE_DIR/apt), so the
# system's apt setup is neither needed nor touched.
set -eu

CACHE=${1:?usage: web/deps.sh CACHE_DIR [JOBS]}
JOBS=${2:-$(nproc)}
mkdir -p "$CACHE"
CACHE=$(cd "$CACHE" && pwd)
PREFIX=$CACHE/prefix
SRC=$CACHE/src
APT=$CACHE/apt
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}

# The exact versions this build is made and tested with (Debian 12's).
SDL2_VERSION=2.26.5+dfsg-1
BULLET_VERSION=3.24+dfsg-2
SQLITE_VERSION=3.40.1-2+deb12u2
IMGUI_VERSION=1.86+ds-1

log() { printf 'web deps: %s\n' "$*"; }

apt_private() {
  apt-get -q \
    -o Dir::Etc::SourceList="$APT/sources.list" \
    -o Dir::Etc::SourceParts="$APT/sources.list.d" \
    -o Dir::State::Lists="$APT/lists" \
    -o Dir::Cache="$APT/cache" \
    -o Debug::NoLocking=1 \
    "$@"
}

apt_setup() {
  [ -f "$APT/updated" ] && return 0
  mkdir -p "$APT/sources.list.d" "$APT/lists/partial" "$APT/cache/archives/partial"
  cat > "$APT/sources.list" <<LIST
deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian bookworm main
deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian-security bookworm-security main
LIST
  apt_private update
  touch "$APT/updated"
}

# fetch NAME VERSION: unpacks the source package into $SRC/NAME-VERSION once.
fetch() {
  dir=$SRC/$1-$2
  [ -f "$dir/.unpacked" ] && return 0
  apt_setup
  rm -rf "$dir" "$SRC/get-$1"
  mkdir -p "$SRC/get-$1"
  (cd "$SRC/get-$1" && apt_private source --only-source "$1=$2")
  found=$(find "$SRC/get-$1" -mindepth 1 -maxdepth 1 -type d | head -n 1)
  [ -n "$found" ] || { log "apt-get source $1=$2 unpacked nothing"; exit 1; }
  mv "$found" "$dir"
  rm -rf "$SRC/get-$1"
  touch "$dir/.unpacked"
}

# A stamp names the source version and this script's recipe for that
# library: a change of either builds it again.
recipe() { case $1 in sdl2) echo 3 ;; *) echo 2 ;; esac; }
done_stamp() { [ -f "$PREFIX/.$1-$2-r$(recipe "$1")" ]; }
mark() { touch "$PREFIX/.$1-$2-r$(recipe "$1")"; }

mkdir -p "$PREFIX/lib" "$PREFIX/include" "$SRC"

# quietly LOG COMMAND...: runs the command with its output appended to
# $CACHE/LOG; on failure shows the log's end and stops.
quietly() {
  logfile=$CACHE/$1
  shift
  "$@" >>"$logfile" 2>&1 || { tail -30 "$logfile"; exit 1; }
}

# cmake_library NAME SOURCE_DIR CMAKE_OPTION...: a CMake project configured
# with emcmake, built and installed into $PREFIX; its log is $CACHE/NAME.log.
cmake_library() {
  name=$1 src_dir=$2
  shift 2
  b=$CACHE/build/$name
  rm -rf "$b"
  : >"$CACHE/$name.log"
  quietly "$name.log" emcmake cmake -S "$src_dir" -B "$b" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$PREFIX" "$@"
  quietly "$name.log" cmake --build "$b" -j "$JOBS"
  quietly "$name.log" cmake --install "$b"
}

# The emcc the recorded configure answers hold for.
CHECKS_EMCC="3.1.6"
SCRIPT_DIR=$(cd "$(dirname "$0")" && pwd)

build_sdl2() {
  done_stamp sdl2 "$SDL2_VERSION" && return 0
  log "building SDL2 $SDL2_VERSION (log: $CACHE/sdl2.log)"
  checks=""
  if emcc --version 2>/dev/null | head -n 1 | grep -q " $CHECKS_EMCC "; then
    checks="-C$SCRIPT_DIR/sdl2_emscripten_checks.cmake"
  else
    log "emcc is not $CHECKS_EMCC: SDL2's configure checks run one by one"
  fi
  # Only what the game uses: no audio, joysticks, haptics, sensors, power,
  # 2D renderer, locale, filesystem or threads (the API stays, answering
  # that the part is absent).
  cmake_library sdl2 "$SRC/libsdl2-$SDL2_VERSION" ${checks:+"$checks"} -DSDL_STATIC=ON -DSDL_SHARED=OFF \
    -DSDL_TEST=OFF -DSDL_PTHREADS=OFF -DSDL_THREADS=OFF -DSDL_AUDIO=OFF -DSDL_JOYSTICK=OFF -DSDL_HAPTIC=OFF \
    -DSDL_HIDAPI=OFF -DSDL_SENSOR=OFF -DSDL_POWER=OFF -DSDL_RENDER=OFF -DSDL_LOCALE=OFF -DSDL_FILESYSTEM=OFF \
    -DSDL_MISC=OFF -DSDL_DUMMYVIDEO=OFF -DSDL_OFFSCREEN=OFF
  mark sdl2 "$SDL2_VERSION"
  log "SDL2 $SDL2_VERSION built"
}

build_bullet() {
  done_stamp bullet "$BULLET_VERSION" && return 0
  log "building Bullet $BULLET_VERSION (log: $CACHE/bullet.log)"
  cmake_library bullet "$SRC/bullet-$BULLET_VERSION" -DBUILD_SHARED_LIBS=OFF -DBUILD_BULLET2_DEMOS=OFF \
    -DBUILD_OPENGL3_DEMOS=OFF -DBUILD_EXTRAS=OFF -DBUILD_UNIT_TESTS=OFF -DBUILD_PYBULLET=OFF \
    -DBUILD_BULLET3=OFF -DBUILD_CPU_DEMOS=OFF -DINSTALL_LIBS=ON
  mark bullet "$BULLET_VERSION"
  log "Bullet $BULLET_VERSION built"
}

build_sqlite() {
  done_stamp sqlite "$SQLITE_VERSION" && return 0
  log "building SQLite $SQLITE_VERSION (log: $CACHE/sqlite.log)"
  b=$CACHE/build/sqlite
  rm -rf "$b"
  mkdir -p "$b"
  # The amalgamation is generated by the host's tools (tclsh), then compiled for the browser.
  : >"$CACHE/sqlite.log"
  (cd "$b" && quietly sqlite.log "$SRC/sqlite3-$SQLITE_VERSION/configure" && quietly sqlite.log make sqlite3.c)
  quietly sqlite.log emcc -O2 -DSQLITE_THREADSAFE=0 -DSQLITE_OMIT_LOAD_EXTENSION -DSQLITE_DQS=0 \
    -c "$b/sqlite3.c" -o "$b/sqlite3.o"
  emar rcs "$PREFIX/lib/libsqlite3.a" "$b/sqlite3.o"
  cp "$b/sqlite3.h" "$b/sqlite3ext.h" "$PREFIX/include/"
  mark sqlite "$SQLITE_VERSION"
  log "SQLite $SQLITE_VERSION built"
}

build_imgui() {
  done_stamp imgui "$IMGUI_VERSION" && return 0
  log "building Dear ImGui $IMGUI_VERSION (log: $CACHE/imgui.log)"
  s=$SRC/imgui-$IMGUI_VERSION
  b=$CACHE/build/imgui
  rm -rf "$b"
  mkdir -p "$b" "$PREFIX/include/imgui/backends"
  # The core, its std::string helpers and the SDL2 + OpenGL3 backends the
  # front end uses; the OpenGL backend in its GLES3 form (WebGL2), not the
  # GLES2 form it would pick on emscripten by itself.
  : >"$CACHE/imgui.log"
  pids=""
  for f in imgui imgui_draw imgui_tables imgui_widgets misc/cpp/imgui_stdlib backends/imgui_impl_sdl backends/imgui_impl_opengl3; do
    quietly imgui.log emcc -O2 -fexceptions -DIMGUI_IMPL_OPENGL_ES3 -I"$s" -I"$PREFIX/include/SDL2" -c "$s/$f.cpp" \
      -o "$b/$(basename "$f").o" &
    pids="$pids $!"
  done
  for p in $pids; do wait "$p" || exit 1; done
  emar rcs "$PREFIX/lib/libimgui.a" "$b"/*.o
  cp "$s"/imgui.h "$s"/imconfig.h "$s"/imgui_internal.h "$s"/imstb_*.h "$s"/misc/cpp/imgui_stdlib.h "$PREFIX/include/imgui/"
  cp "$s"/backends/imgui_impl_sdl.h "$s"/backends/imgui_impl_opengl3.h "$PREFIX/include/imgui/backends/"
  mark imgui "$IMGUI_VERSION"
  log "Dear ImGui $IMGUI_VERSION built"
}

# Header-only libraries from the Debian packages the desktop build uses
# (nlohmann-json3-dev, libcli11-dev, libstb-dev): copied, so the browser build never reads
# the host's include folder. Copied with their own times kept: a fresh copy on
# every run would make every file that includes them compile again.
copy_headers() {
  mkdir -p "$PREFIX/include/stb"
  rm -rf "$PREFIX/include/nlohmann" "$PREFIX/include/CLI"
  cp -rp /usr/include/nlohmann "$PREFIX/include/nlohmann"
  cp -rp /usr/include/CLI "$PREFIX/include/CLI"
  cp -p /usr/include/stb/stb_image_write.h "$PREFIX/include/stb/"
}

# The sources first, one after another (one private apt setup).
done_stamp sqlite "$SQLITE_VERSION" || fetch sqlite3 "$SQLITE_VERSION"
done_stamp bullet "$BULLET_VERSION" || fetch bullet "$BULLET_VERSION"
done_stamp sdl2 "$SDL2_VERSION" || fetch libsdl2 "$SDL2_VERSION"
done_stamp imgui "$IMGUI_VERSION" || fetch imgui "$IMGUI_VERSION"

# Then the libraries side by side; SDL2's configure is one process after
# another, which leaves the other cores to Bullet and SQLite meanwhile.
build_sqlite &
sqlite_pid=$!
build_bullet &
bullet_pid=$!
failed=""
( build_sdl2 && build_imgui ) || failed="$failed SDL2/ImGui"
wait "$bullet_pid" || failed="$failed Bullet"
wait "$sqlite_pid" || failed="$failed SQLite"
if [ -n "$failed" ]; then
  log "failed:$failed (see the logs in $CACHE)"
  exit 1
fi
copy_headers
log "ready in $PREFIX"
