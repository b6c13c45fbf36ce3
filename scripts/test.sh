#!/usr/bin/env bash
# The whole test suite: installs what is missing, builds, and runs every test
# against classic SDL 1.2 and against sdl12-compat.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/sdl.sh
# lintian: the package test checks the .deb with it.
bash scripts/deps.sh lintian

jobs=$(nproc)

# The counts of passed and skipped tests (scripts/counts.sh).
source scripts/counts.sh
# Runs the tests of a configuration, adding those that passed and those
# skipped to the counts (ctest's exit status stops the script on any
# failure).
run_ctest() {
  local preset=$1 log
  log=$(mktemp)
  ctest --preset "$preset" -j "$jobs" | tee "$log"
  count_ctest "$log"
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

# Runs a part whose last line on standard output is "<name>: N passed, 0
# failed" (", K skipped" may follow) and adds its counts; a part that fails
# or ends otherwise stops the suite. (tee -a: appending, so that a log file
# behind standard error is not cut.)
run_part() {
  local last
  last=$("$@" | tee -a /dev/stderr | tail -n 1)
  count_line "$last" || {
    echo "test.sh: $* did not pass: $last" >&2
    exit 1
  }
}

echo "=== ARM: cross build, its tests under qemu-arm, the SD card bundle"
run_part bash scripts/test-arm.sh

echo "=== PortMaster: the aarch64 port, its zip, its programs under qemu-aarch64"
run_part bash scripts/test-portmaster.sh

echo "=== PortMaster: the port's zip booted on an emulated handheld (arm64 kernel, KMSDRM, uinput pad)"
run_part bash scripts/test-portmaster-boot.sh

echo "=== the handheld's frame cost: ARM instructions and cache misses per frame"
run_part bash scripts/handheld-cost.sh --check

echo "=== the browser tests of the web build in Chromium, Firefox and WebKit"
run_part bash scripts/test-web.sh

echo "=== Lighthouse on each page of the web build, the mobile preset, against the goal"
run_part bash scripts/test-web.sh --lighthouse

counts suite
