#!/usr/bin/env bash
# The PortMaster part of the test suite: makes the port (scripts/portmaster.sh:
# the aarch64 programs of the preset portmaster, sdl12-compat, the zip),
# checks the zip against PortMaster's conventions (tests/portmaster/port_check.py,
# with its self-test on broken copies), and runs the port's programs under
# qemu-aarch64 against the x86 desktop build (tests/portmaster/emulation_test.sh:
# ELF checks, screens at three panel sizes, the pad, SIGTERM).
#
# Everything goes to standard error but the last line, "portmaster: N
# passed, 0 failed", for scripts/test.sh; any failure stops it with a
# non-zero status. The compiler's root, the arm64 root and the shipped
# sdl12-compat are cached under ${FX_CACHE:-/var/cache/pixelfx}.
set -euo pipefail
cd "$(dirname "$0")/.."
exec 3>&1 1>&2
passed=0

echo "=== the port: build-portmaster/pixelfx.zip"
bash scripts/portmaster.sh
zip=build-portmaster/pixelfx.zip
# The x86 build's programs and hook, which the emulated ones are compared with.
cmake --build build -j "$(nproc)" --target fadefx driftfx fxhook

log=$(mktemp)
trap 'rm -f "$log"' EXIT
echo "=== the zip against PortMaster's conventions"
python3 tests/portmaster/port_check.py "$zip"
passed=$((passed + 1))
python3 tests/portmaster/port_check.py --self-test "$zip" | tee "$log"
passed=$((passed + $(sed -n 's/^port-check self-test: \([0-9]*\) passed, 0 failed$/\1/p' "$log")))

echo "=== the port's programs under qemu-aarch64"
bash tests/portmaster/emulation_test.sh "$zip" build build-portmaster \
  "$(bash scripts/portmaster-sysroot.sh)" "$(bash scripts/portmaster-toolchain.sh)" | tee "$log"
passed=$((passed + $(sed -n 's/^portmaster-emulation: \([0-9]*\) passed, 0 failed$/\1/p' "$log")))

echo "portmaster: $passed passed, 0 failed" >&3
