#!/usr/bin/env bash
# Instructions per frame of each program, and of its plain loop, counted by
# valgrind --tool=callgrind over N frames (default 10) of the bench preset
# (Release):
#   bash scripts/callgrind.sh [N]
set -euo pipefail
cd "$(dirname "$0")/.."
frames=${1:-10}
bash scripts/deps.sh valgrind
cmake --preset bench >/dev/null
cmake --build --preset bench -j 2 --target fx_frames >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf '%-14s %16s\n' program instructions/frame
for program in fadefx fadefx-plain driftfx driftfx-plain; do
  SDL_VIDEODRIVER=dummy valgrind --tool=callgrind --callgrind-out-file="$work/$program.out" \
    --collect-atstart=no --toggle-collect=fx_run_frames \
    build-bench/bench/fx_frames "$program" "$frames" >/dev/null 2>"$work/$program.log"
  total=$(awk '/^(summary|totals):/ {print $2; exit}' "$work/$program.out")
  printf '%-14s %16d\n' "$program" $((total / frames))
done
