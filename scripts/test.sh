#!/usr/bin/env bash
# The whole test suite: installs what is missing, builds, and runs every test
# against classic SDL 1.2 and against sdl12-compat.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/sdl.sh
bash scripts/deps.sh

jobs=$(nproc)

passed=0
# Runs the tests of a configuration, adding the number it ran to the total
# (ctest's exit status stops the script on any failure).
run_ctest() {
  local preset=$1 log
  log=$(mktemp)
  ctest --preset "$preset" -j "$jobs" | tee "$log"
  passed=$((passed + $(sed -n 's/.* tests failed out of \([0-9]*\)$/\1/p' "$log" | tail -1)))
  rm -f "$log"
}

# The configurations of CMakePresets.json that have tests.
for preset in desktop handheld asan; do
  echo "=== build $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  for sdl in classic compat; do
    echo "=== tests in $preset against $sdl SDL"
    with_sdl "$sdl" run_ctest "$preset"
  done
done

echo "=== fuzz targets, a short bounded run each"
fuzz_log=$(mktemp)
bash scripts/fuzz.sh "${FUZZ_SECONDS:-20}" | tee "$fuzz_log"
passed=$((passed + $(grep -c '^=== fuzzing' "$fuzz_log")))  # each bounded fuzz run
rm -f "$fuzz_log"

echo "=== ARM: cross build, its tests under qemu-arm, the SD card bundle"
passed=$((passed + $(bash scripts/test-arm.sh | sed -n 's/^arm: \([0-9]*\) passed, 0 failed$/\1/p')))

echo "=== the handheld's frame cost: ARM instructions and cache misses per frame"
passed=$((passed + $(bash scripts/handheld-cost.sh --check | tee /dev/stderr | sed -n 's/^handheld-cost: \([0-9]*\) passed, 0 failed$/\1/p')))

# The browser tests (headless Chromium) of the web build.
web_passed=$(bash scripts/test-web.sh | tee /dev/stderr | sed -n 's/^web tests: \([0-9]*\) passed, 0 failed$/\1/p'); passed=$((passed + web_passed))

echo "suite: $passed passed, 0 failed"
