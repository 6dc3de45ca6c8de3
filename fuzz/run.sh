#!/bin/sh
# Bounded fuzzing of the built targets, JOBS of them at a time: each target is one
# process on one core for SECONDS, so running them side by side explores as much as
# running them one after another, in less time.
#
#   sh fuzz/run.sh BUILD_DIR SECONDS JOBS NAME:MAX_LEN...
#
# Each target starts from its corpus in fuzz/corpus (the consent reader also from the
# consent tests' files), kept and grown in BUILD_DIR/corpus; its output goes to
# BUILD_DIR/NAME.log, shown whole when it fails. The exit status is the number of
# targets that failed.
set -u
build=${1:?usage: fuzz/run.sh BUILD_DIR SECONDS JOBS NAME:MAX_LEN...}
seconds=${2:?seconds}
jobs=${3:?jobs}
shift 3
[ "$jobs" -ge 1 ] 2>/dev/null || jobs=1

run_one() {  # NAME:MAX_LEN
  name=${1%%:*}
  len=${1##*:}
  corpus=$build/corpus/$name
  mkdir -p "$corpus" && cp -f fuzz/corpus/"$name"/* "$corpus"/ 2>/dev/null
  if [ "$name" = consent_file ]; then cp -f tests/sdk/consent/data/*.save "$corpus"/; fi
  if "$build/${name}_fuzz" -max_total_time="$seconds" -max_len="$len" "$corpus" >"$build/$name.log" 2>&1; then
    echo "fuzzed $name for $seconds s: $(grep '^Done' "$build/$name.log" | tail -1)"
    return 0
  fi
  cat "$build/$name.log"
  echo "FAIL: fuzzing $name (log: $build/$name.log)"
  return 1
}

failures=0
while [ $# -gt 0 ]; do
  pids=""
  names=""
  i=0
  while [ $# -gt 0 ] && [ $i -lt "$jobs" ]; do
    run_one "$1" &
    pids="$pids $!"
    names="$names ${1%%:*}"
    shift
    i=$((i + 1))
  done
  echo "fuzzing$names for $seconds s each"
  for pid in $pids; do
    wait "$pid" || failures=$((failures + 1))
  done
done
exit $failures
