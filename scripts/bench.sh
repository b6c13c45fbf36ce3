#!/usr/bin/env bash
# Builds the benchmarks optimised (preset bench: Release, -O3, in build-bench/)
# and runs them:
#   bash scripts/bench.sh [Google Benchmark options, e.g. --benchmark_filter=Frame]
# The last lines compare each program's whole frame with the plain loop and with
# the same frame by its separate passes.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake --preset bench >/dev/null
cmake --build --preset bench -j 2 --target fx_bench sample_pictures default_font
cd build-bench/bench
SDL_VIDEODRIVER=dummy exec ./fx_bench "$@"
