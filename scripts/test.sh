#!/usr/bin/env bash
# The whole test suite: installs what is missing, builds, and runs every test
# against classic SDL 1.2 and against sdl12-compat.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh

jobs=$(nproc)
compat_dir=$(bash scripts/sdl-compat-dir.sh)

passed=0
# Runs ctest, adding the number of tests it ran to the total (ctest's exit
# status stops the script on any failure).
run_ctest() {
  local log
  log=$(mktemp)
  ctest --test-dir "$folder" --output-on-failure -j "$jobs" | tee "$log"
  passed=$((passed + $(sed -n 's/.* tests failed out of \([0-9]*\)$/\1/p' "$log" | tail -1)))
  rm -f "$log"
}

# build folder, then CMake options
configs=(
  "build"
  "build-handheld -DFX_HANDHELD=ON"
  "build-asan -DFX_SANITIZE=ON"
)

for entry in "${configs[@]}"; do
  read -r folder options <<<"$entry"
  echo "=== build $folder ${options}"
  # shellcheck disable=SC2086
  cmake -S . -B "$folder" ${options} >/dev/null
  cmake --build "$folder" -j "$jobs"
  echo "=== tests in $folder against classic SDL 1.2"
  run_ctest
  echo "=== tests in $folder against sdl12-compat ($compat_dir)"
  LD_LIBRARY_PATH="$compat_dir${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}" \
    run_ctest
done

echo "=== fuzz targets, a short bounded run each"
fuzz_log=$(mktemp)
bash scripts/fuzz.sh "${FUZZ_SECONDS:-20}" | tee "$fuzz_log"
passed=$((passed + $(grep -c '^=== fuzzing' "$fuzz_log")))  # each bounded fuzz run
rm -f "$fuzz_log"

echo "=== ARM: cross build, its tests under qemu-arm, the SD card bundle"
passed=$((passed + $(bash scripts/test-arm.sh | sed -n 's/^arm: \([0-9]*\) passed, 0 failed$/\1/p')))

echo "suite: $passed passed, 0 failed"
