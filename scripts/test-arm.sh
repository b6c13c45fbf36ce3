#!/usr/bin/env bash
# The ARM part of the test suite: first feeds the guards of the bundle's and
# the boot's tests known-bad input (tests/bundle/guards_test.sh); then builds
# the handheld configuration for ARM
# (preset arm: Debian's armel cross compiler, the sysroot of
# scripts/arm-sysroot.sh), runs its unit, end-to-end and tool tests under
# qemu-arm against classic SDL 1.2 and against sdl12-compat, then makes the
# SD card bundle (scripts/bundle.sh, here and in a copy of the checkout at
# once, against one cache) and tests it (tests/bundle/): its programs and
# screens, and its controls; then boots it on a real ARM kernel under
# qemu-system-arm (tests/boot/).
#
# Everything goes to standard error but the last line, "arm: N passed,
# 0 failed" (", K skipped" after it when tests were skipped), on standard
# output, for scripts/test.sh to add to its counts; any failure stops it
# with a non-zero status. The sysroot, the SDL built for
# the bundle and the boot test's kernel are cached under
# ${FX_CACHE:-/var/cache/pixelfx}.
set -euo pipefail
cd "$(dirname "$0")/.."
exec 3>&1 1>&2
bash scripts/deps.sh gcc-arm-linux-gnueabi g++-arm-linux-gnueabi qemu-user mmdebstrap \
  dpkg-dev zip unzip gdb-multiarch gcc-arm-none-eabi qemu-system-arm mtools dosfstools cpio

jobs=$(nproc)
# The counts of passed and skipped tests (scripts/counts.sh).
source scripts/counts.sh

echo "=== the guards of the bundle's and the boot's tests, on known-bad input"
# Runs a test script whose last line is "NAME: N passed, M failed" (", K
# skipped" may follow); a failure stops this script.
run_script() {
  local log
  log=$(mktemp)
  "$@" | tee "$log"
  count_line "$(tail -n 1 "$log")" || { echo "test-arm.sh: $* did not pass" >&2; exit 1; }
  rm -f "$log"
}
run_script bash tests/bundle/guards_test.sh

sysroot=$(bash scripts/arm-sysroot.sh)
build=build-handheld-arm

echo "=== build $build (preset arm, sysroot $sysroot)"
cmake --preset arm >/dev/null
cmake --build "$build" -j "$jobs"

# Adds the tests that ctest ran and passed, and those it skipped, to the
# counts. A test still running after 1500 s (the arm test preset's limit) is
# ended and fails by name.
run_ctest() {
  local log
  log=$(mktemp)
  ctest --test-dir "$build" --output-on-failure --timeout 1500 -j "$jobs" | tee "$log"
  count_ctest "$log"
  rm -f "$log"
}

echo "=== tests in $build under qemu-arm against classic SDL 1.2"
run_ctest
# The emulated loader finds sdl12-compat's folder by its path on this machine.
compat_dir=$sysroot/usr/lib/arm-linux-gnueabi/sdl12-compat
echo "=== tests in $build under qemu-arm against sdl12-compat ($compat_dir)"
LD_LIBRARY_PATH=$compat_dir run_ctest

# The build-time tools give the same files on ARM as on x86 (when the x86
# build of scripts/test.sh is there).
if [ -d build/run ]; then
  echo "=== the ARM build's sample pictures and font against the x86 build's"
  for f in img1.bmp img2.bmp img3.bmp img4.bmp quenbrel.bmp font.mxf; do
    cmp "$build/run/$f" "build/run/$f"
  done
  echo "ok - the same bytes"
  passed=$((passed + 1))
fi

echo "=== the SD card bundle, made here and in a copy of this checkout at once, one cache"
run_script bash tests/bundle/shared_cache_test.sh
cmake --build build-handheld-arm-static -j "$jobs" --target threads joystick_events
run_script bash tests/bundle/bundle_test.sh "$build/pixelfx-arm.zip" build-handheld-arm-static "$build" "$sysroot"

echo "=== the SD card bundle's controls"
run_script bash tests/bundle/controls_test.sh "$build/pixelfx-arm.zip" build-handheld-arm-static "$build" "$sysroot"

echo "=== the SD card bundle on a real ARM kernel (qemu-system-arm)"
run_script bash tests/boot/boot_test.sh "$build/pixelfx-arm.zip" "$build" "$sysroot"

counts arm >&3
