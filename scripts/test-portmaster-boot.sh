#!/usr/bin/env bash
# The PortMaster port booted on an emulated handheld (tests/portmaster-boot/):
#
#   bash scripts/test-portmaster-boot.sh [ZIP]
#
# ZIP defaults to build-portmaster/pixelfx.zip (made by scripts/portmaster.sh
# when missing); the panel's frames and the snapshot are compared with the
# desktop build's (build/, its programs and test hook built here);
# --standin boots the test's own stand-in port instead. Its last line is
# "portmaster-boot: N passed, 0 failed" (for scripts/test.sh's run_part);
# any failure gives a non-zero status. The arm64 system is cached under
# ${FX_CACHE:-/var/cache/pixelfx} (scripts/portmaster-root.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
zip=${1:-build-portmaster/pixelfx.zip}
# The port's zip, made when it is not there.
[ "$zip" = --standin ] || [ -f "$zip" ] || bash scripts/portmaster.sh >&2
[ -f build/CMakeCache.txt ] || cmake --preset desktop >&2
cmake --build build -j "$(nproc)" --target fadefx driftfx fxhook >&2
bash tests/portmaster-boot/boot_test.sh "$zip" build
