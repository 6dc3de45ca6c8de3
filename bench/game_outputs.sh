#!/bin/sh
# What a speed-up must leave exactly as it was: writes a build's observable
# game into OUT, one file per fact, so two builds compare with `diff -r`.
#   summary-FPS.json    the `sim --json` summary of 3,600 s at 30, 60 and 144 fps
#   payments-FPS.csv    every frame in which money was earned (frame, earned, money)
#   cheapest-timeline.csv, cheapest-purchases.csv   `--strategy cheapest`, 3,600 s
# Each run has a fresh data folder of its own; the runs go in parallel.
#
#   bench/game_outputs.sh BORER OUT            record
#   bench/game_outputs.sh BORER OUT REFERENCE  record, then compare with REFERENCE
set -eu
[ $# -ge 2 ] || { echo "usage: $0 BORER OUT [REFERENCE]" >&2; exit 2; }
borer=$1 out=$2 reference=${3:-}
seconds=${SECONDS_OF_GAME:-3600}
rm -rf "$out"
mkdir -p "$out"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

run_fps() {
  fps=$1
  # One timeline row per frame: its `earned` column changes exactly in the
  # frames that paid.
  "$borer" sim --seconds "$seconds" --fps "$fps" --json --data-dir "$scratch/d$fps" \
    --timeline "$scratch/t$fps.csv" --every "$(awk "BEGIN{print 1/$fps}")" \
    >"$scratch/s$fps.txt" 2>"$scratch/e$fps.txt"
  tail -n 1 "$scratch/s$fps.txt" >"$out/summary-$fps.json"
  awk -F, 'NR == 1 { for (i = 1; i <= NF; ++i) col[$i] = i; print "frame,earned,money"; next }
           $col["earned"] != last { print $col["frame"] "," $col["earned"] "," $col["money"]; last = $col["earned"] }' \
    "$scratch/t$fps.csv" >"$out/payments-$fps.csv"
}

run_cheapest() {
  "$borer" sim --seconds "$seconds" --strategy cheapest --json --data-dir "$scratch/dc" \
    --timeline "$out/cheapest-timeline.csv" --purchases "$out/cheapest-purchases.csv" \
    >"$scratch/sc.txt" 2>"$scratch/ec.txt"
  tail -n 1 "$scratch/sc.txt" >"$out/cheapest-summary.json"
}

run_fps 30 & a=$!
run_fps 60 & b=$!
run_fps 144 & c=$!
run_cheapest & d=$!
status=0
for p in $a $b $c $d; do wait "$p" || status=1; done
[ $status -eq 0 ] || { echo "$0: a run failed; its output is in $out" >&2; cat "$scratch"/e*.txt >&2; exit 1; }

if [ -n "$reference" ]; then
  if diff -r "$reference" "$out" >"$scratch/diff"; then
    echo "same game as $reference ($(ls "$out" | wc -l) files)"
  else
    head -n 40 "$scratch/diff"
    echo "$0: the game differs from $reference" >&2
    exit 1
  fi
fi
