#!/bin/sh
# The Debian package as a user gets it: its control fields, its files, what
# lintian says of it, and the program run from an unpacked copy.
#
#   sh packaging/test_deb.sh BUILD_DIR      (the folder `make deb` made it in)
#
# Every failed check is named; the exit status is the number of them (0: all held).
set -u
dir=${1:?usage: packaging/test_deb.sh BUILD_DIR}
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
ok() { echo "ok - $*"; }

set -- "$dir"/borer_*.deb
[ $# -eq 1 ] && [ -f "$1" ] || { echo "FAIL: expected one borer_*.deb in $dir, found: $*"; exit 1; }
deb=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# ---- control fields ---------------------------------------------------------
field() { dpkg-deb -f "$deb" "$1"; }
expect_field() {  # NAME EXPECTED
  [ "$(field "$1")" = "$2" ] && ok "$1: $2" || fail "$1 is \"$(field "$1")\", not \"$2\""
}
expect_in_field() {  # NAME PACKAGE...
  name=$1; shift
  value=$(field "$name")
  for p in "$@"; do
    printf '%s\n' "$value" | tr ',|' '\n\n' | sed 's/^ *//; s/ .*//' | grep -qx "$p" \
      && ok "$name names $p" || fail "$name does not name $p: $value"
  done
}
expect_field Package borer
expect_field Section games
expect_field Priority optional
expect_field Architecture "$(dpkg --print-architecture)"
expect_in_field Depends fonts-dejavu-core libgl1 libsdl2-2.0-0 libsqlite3-0 libc6 libcurl4
expect_in_field Recommends gnuplot-nox
field Description | head -1 | grep -q "tunnel" && ok "Description has its synopsis" || fail "Description: $(field Description)"
[ "$(field Description | wc -l)" -ge 2 ] && ok "Description has a long text" || fail "Description has no long text"

# ---- files ------------------------------------------------------------------
dpkg-deb -c "$deb" | awk '{print $NF}' | sed 's|^\./|/|' > "$scratch/files"
for f in /usr/games/borer /usr/lib/games/borer/borer-window.so /usr/share/games/borer/config.json /usr/share/applications/borer.desktop \
         /usr/share/man/man6/borer.6.gz /usr/share/doc/borer/copyright /usr/share/doc/borer/changelog.gz; do
  grep -qx "$f" "$scratch/files" && ok "has $f" || fail "no $f"
done
for size in 32 48 64 128 256; do
  f=/usr/share/icons/hicolor/${size}x${size}/apps/borer.png
  grep -qx "$f" "$scratch/files" && ok "has $f" || fail "no $f"
done
grep -q '^/usr/bin/' "$scratch/files" && fail "a file in /usr/bin: games go to /usr/games" || ok "nothing in /usr/bin"
dpkg-deb -c "$deb" | awk '$2 != "root/root" {print}' > "$scratch/owners"
[ -s "$scratch/owners" ] && fail "files not owned by root: $(head -3 "$scratch/owners")" || ok "every file owned by root"

# ---- the unpacked copy --------------------------------------------------------
root=$scratch/root
dpkg-deb -x "$deb" "$root"
exe=$root/usr/games/borer
if readelf -S "$exe" | grep -q -e '\.symtab' -e '\.debug_info'; then fail "the program is not stripped"; else ok "the program is stripped"; fi
size=$(stat -c %s "$exe")
[ "$size" -lt 30000000 ] && ok "the program is $size bytes" || fail "the program is $size bytes"
for s in 32 48 64 128 256; do
  png=$root/usr/share/icons/hicolor/${s}x${s}/apps/borer.png
  # PNG: the signature, then IHDR's width and height as 4-byte big-endian numbers.
  got=$(od -An -tu1 -j16 -N8 "$png" 2>/dev/null | awk '{print $1*16777216+$2*65536+$3*256+$4 "x" $5*16777216+$6*65536+$7*256+$8}')
  [ "$got" = "${s}x${s}" ] && ok "icon ${s}x${s} is a ${got} PNG" || fail "icon ${s}x${s} is \"$got\""
done
desktop=$root/usr/share/applications/borer.desktop
grep -qx 'Icon=borer' "$desktop" && grep -q '^Exec=borer' "$desktop" && grep -q '^Categories=.*Game;' "$desktop" \
  && ok "the menu entry starts borer with its icon, among the games" || fail "menu entry: $(cat "$desktop")"
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$desktop" && ok "desktop-file-validate" || fail "desktop-file-validate"
fi
if command -v man >/dev/null; then
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$root/usr/share/man/man6/borer.6.gz" 2>&1 >"$scratch/man.txt")
  [ -z "$warnings" ] && ok "the manual page renders without warnings" || fail "manual page: $warnings"
  for word in play sim sweep plot report --data-dir --no-save; do
    grep -q -- "$word" "$scratch/man.txt" && ok "the manual page tells of $word" || fail "the manual page has no $word"
  done
fi

version=$(env -u BORER_ASSETS "$exe" --version 2>&1)
printf '%s\n' "$version" | grep -q "$(field Version)" && ok "--version: $version" || fail "--version says: $version"
# From a folder of its own, with no assets given: the program finds them where it is installed.
mkdir -p "$scratch/away"
out=$(cd "$scratch/away" && env -u BORER_ASSETS -u DISPLAY -u WAYLAND_DISPLAY \
  "$exe" sim --seconds 5 --json --data-dir "$scratch/data" 2>"$scratch/err")
status=$?
[ $status -eq 0 ] && ok "the unpacked program simulates" || fail "sim exit status $status: $(cat "$scratch/err")"
printf '%s\n' "$out" | tail -1 | grep -q '"money":' && ok "its summary has the money" || fail "sim summary: $out"
[ -f "$scratch/data/prefs.db" ] && ok "it saved its progress" || fail "no prefs.db after the run"
(cd "$scratch/away" && env -u BORER_ASSETS "$exe" play --help >/dev/null 2>&1) && ok "play --help" || fail "play --help"
# The window module beside it: a timed offscreen run opens it and ends.
(cd "$scratch/away" && env -u BORER_ASSETS SDL_VIDEODRIVER=offscreen \
  "$exe" play --seconds 0.2 --fps 30 --data-dir "$scratch/play" >/dev/null 2>"$scratch/play.err") \
  && ok "the unpacked program plays offscreen with its window module" || fail "play: $(cat "$scratch/play.err")"

# ---- lintian ------------------------------------------------------------------
if lintian --fail-on error "$deb" > "$scratch/lintian" 2>&1; then
  ok "lintian reports no error ($(grep -c '^W:' "$scratch/lintian") warnings)"
else
  fail "lintian: $(grep '^E:' "$scratch/lintian")"
fi
cat "$scratch/lintian"

echo "$failures failed"
exit $failures
