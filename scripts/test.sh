#!/usr/bin/env bash
# The whole test suite: installs what is missing, builds, and runs every test
# against classic SDL 1.2 and against sdl12-compat.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh

jobs=$(nproc)
compat_dir=$(bash scripts/sdl-compat-dir.sh)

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
  ctest --test-dir "$folder" --output-on-failure -j "$jobs"
  echo "=== tests in $folder against sdl12-compat ($compat_dir)"
  LD_LIBRARY_PATH="$compat_dir${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}" \
    ctest --test-dir "$folder" --output-on-failure -j "$jobs"
done

echo "=== fuzz targets, a short bounded run each"
bash scripts/fuzz.sh "${FUZZ_SECONDS:-20}"
