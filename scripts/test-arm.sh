#!/usr/bin/env bash
# The ARM part of the test suite: builds the handheld configuration for ARM
# (preset arm: Debian's armel cross compiler, the sysroot of
# scripts/arm-sysroot.sh), runs its unit, end-to-end and tool tests under
# qemu-arm against classic SDL 1.2 and against sdl12-compat, then makes the
# SD card bundle (scripts/bundle.sh, here and in a copy of the checkout at
# once, against one cache) and tests it (tests/bundle/): its programs and
# screens, and its controls; then boots it on a real ARM kernel under
# qemu-system-arm (tests/boot/).
#
# Everything goes to standard error but the last line, "arm: N passed,
# 0 failed", on standard output, for scripts/test.sh to add to its total; any
# failure stops it with a non-zero status. The sysroot, the SDL built for
# the bundle and the boot test's kernel are cached under
# ${FX_CACHE:-/var/cache/pixelfx}.
set -euo pipefail
cd "$(dirname "$0")/.."
exec 3>&1 1>&2
bash scripts/deps.sh gcc-arm-linux-gnueabi g++-arm-linux-gnueabi qemu-user mmdebstrap \
  dpkg-dev zip unzip gdb-multiarch gcc-arm-none-eabi qemu-system-arm mtools dosfstools cpio

jobs=$(nproc)
sysroot=$(bash scripts/arm-sysroot.sh)
build=build-handheld-arm
passed=0

echo "=== build $build (preset arm, sysroot $sysroot)"
cmake --preset arm >/dev/null
cmake --build "$build" -j "$jobs"

# Adds the tests that ctest ran and did not skip to the count.
run_ctest() {
  local log
  log=$(mktemp)
  ctest --test-dir "$build" --output-on-failure -j "$jobs" | tee "$log"
  local total skipped
  total=$(sed -n 's/.* tests failed out of \([0-9]*\)$/\1/p' "$log" | tail -1)
  skipped=$(grep -c '(Skipped)$' "$log" || true)
  passed=$((passed + total - skipped))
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
bundle_log=$(mktemp)
bash tests/bundle/shared_cache_test.sh | tee "$bundle_log"
passed=$((passed + $(sed -n 's/^shared-cache: \([0-9]*\) passed.*/\1/p' "$bundle_log")))
cmake --build build-handheld-arm-static -j "$jobs" --target threads joystick_events
bash tests/bundle/bundle_test.sh "$build/pixelfx-arm.zip" build-handheld-arm-static "$build" "$sysroot" |
  tee "$bundle_log"
passed=$((passed + $(sed -n 's/^bundle: \([0-9]*\) passed.*/\1/p' "$bundle_log")))

echo "=== the SD card bundle's controls"
bash tests/bundle/controls_test.sh "$build/pixelfx-arm.zip" build-handheld-arm-static "$build" "$sysroot" |
  tee "$bundle_log"
passed=$((passed + $(sed -n 's/^controls: \([0-9]*\) passed.*/\1/p' "$bundle_log")))

echo "=== the SD card bundle on a real ARM kernel (qemu-system-arm)"
bash tests/boot/boot_test.sh "$build/pixelfx-arm.zip" "$build" "$sysroot" | tee "$bundle_log"
passed=$((passed + $(sed -n 's/^boot: \([0-9]*\) passed.*/\1/p' "$bundle_log")))
rm -f "$bundle_log"

echo "arm: $passed passed, 0 failed" >&3
