#!/usr/bin/env bash
# Builds if needed, then shows an effect: bash scripts/run.sh [fadefx|driftfx]
# The programs run in build/run, which holds the sample pictures (and the
# font); driftfx's snapshots (tovi1.bmp, ...) land there too.
set -euo pipefail
cd "$(dirname "$0")/.."
program=${1:-fadefx}
case "$program" in
  fadefx|driftfx) ;;
  *) echo "usage: bash scripts/run.sh [fadefx|driftfx]" >&2; exit 2 ;;
esac
bash scripts/deps.sh
cmake -S . -B build >/dev/null
cmake --build build -j "$(nproc)"
run_dir=$PWD/build/run
echo "Running $program in $run_dir"
cd "$run_dir"
exec "../$program/$program"
