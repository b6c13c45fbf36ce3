#!/usr/bin/env bash
# Builds the benchmarks optimised (preset bench: Release, -O3, in build-bench/)
# and runs them:
#   bash scripts/bench.sh [Google Benchmark options, e.g. --benchmark_filter=Frame]
# The last lines compare each program's whole frame with the plain loop and with
# the same frame by its separate passes.
#   bash scripts/bench.sh --desktop [options]   the desktop layer's present path
#                                               (bench/desktop_bench.cpp) under both SDLs
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake --preset bench >/dev/null
if [ "${1:-}" = --desktop ]; then
  shift
  source scripts/sdl.sh
  cmake --build --preset bench -j 2 --target desktop_bench
  cd build-bench/bench
  for sdl in classic compat; do
    echo "== $sdl"
    SDL_VIDEODRIVER=dummy with_sdl "$sdl" ./desktop_bench "$@"
  done
  exit
fi
cmake --build --preset bench -j 2 --target fx_bench sample_pictures default_font
cd build-bench/bench
SDL_VIDEODRIVER=dummy exec ./fx_bench "$@"
