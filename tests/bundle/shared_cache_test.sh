#!/usr/bin/env bash
# Two checkouts that build the SD card bundle at once against one cache:
# this one and a copy of its sources in a temporary folder run
# scripts/bundle.sh side by side with the same FX_CACHE. Where the cache is
# still empty (a fresh machine) both need the same toolchain and SDL at the
# same time: one makes each entry while the other waits for it and then takes
# it. Both must succeed and make the same programs.
#   bash tests/bundle/shared_cache_test.sh    # from the checkout's root
# Prints the check and "shared-cache: N passed, M failed".
set -uo pipefail
copy=$(mktemp -d)
trap 'rm -rf "$copy"' EXIT
tar -c --exclude='./build*' --exclude=./.git . | tar -x -C "$copy"

bash scripts/bundle.sh >"$copy/here.log" 2>&1 &
here=$!
(cd "$copy" && exec bash scripts/bundle.sh) >"$copy/copy.log" 2>&1 &
there=$!
status=0
wait "$here" || { status=1; echo "    this checkout's build failed:"; tail -n 20 "$copy/here.log" | sed 's/^/    /'; }
wait "$there" || { status=1; echo "    the copy's build failed:"; tail -n 20 "$copy/copy.log" | sed 's/^/    /'; }
# Their loaded bytes but the build id, which hashes the checkout's path too
# (in the debug information the build folder keeps).
loaded() {
  arm-linux-gnueabi-objcopy -O binary -R .note.gnu.build-id "$1/build-handheld-arm/bundle/game/pixelfx/$2.gpe" "$copy/$3.bin" &&
    echo "$copy/$3.bin"
}
for program in fadefx driftfx; do
  [ "$status" -ne 0 ] ||
    cmp "$(loaded . "$program" here)" "$(loaded "$copy" "$program" copy)" | sed 's/^/    /' || status=1
done
name="two checkouts build the bundle at once against one cache (${FX_CACHE:-/var/cache/pixelfx}), both the same programs"
if [ "$status" -eq 0 ]; then
  echo "ok - $name"
  echo "shared-cache: 1 passed, 0 failed"
else
  echo "FAILED - $name"
  echo "shared-cache: 0 passed, 1 failed"
fi
exit "$status"
