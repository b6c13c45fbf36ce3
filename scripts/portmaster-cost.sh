#!/usr/bin/env bash
# What a frame of the PortMaster port costs on aarch64, in instructions:
#
#   bash scripts/portmaster-cost.sh    # after bash scripts/portmaster.sh
#
# Each program of build-portmaster/port/ runs under qemu-aarch64 with the
# instruction-counting plugin (bench/handheld/cost_plugin.c: of its counts
# only the instructions mean anything here, its cache model is the ARM9's)
# on a 640 x 480 panel (FX_PANEL; FX_COST_PANEL=WxHx16 another), SDL 2's dummy display with its software
# renderer), unpaced, for 10 and for 40 frames (the test hook ends it at
# that poll, time() fixed); the difference over 30 is one frame: the
# program's passes, the layer's enlarging onto the panel, sdl12-compat's
# upload and SDL 2's software rendering of the panel, which a device's GPU
# does instead (so the figure is an upper bound). Then the share of a
# Cortex-A53 core at 1.2 GHz at 30 frames a second, at FX_IPC instructions a
# cycle (default 0.7; docs/performance.md says why).
set -euo pipefail
cd "$(dirname "$0")/.."
ipc=${FX_IPC:-0.7}
panel=${FX_COST_PANEL:-640x480x16}
mhz=1200
rate=30
game=build-portmaster/port/pixelfx
hook=build-portmaster/portmaster/libfxhook.so
[ -x "$game/driftfx.aarch64" ] || { echo "portmaster-cost: run bash scripts/portmaster.sh first" >&2; exit 1; }
sysroot=$(bash scripts/portmaster-sysroot.sh)
plugin=build-portmaster/fxcost_plugin.so
if [ ! -f "$plugin" ] || [ bench/handheld/cost_plugin.c -nt "$plugin" ]; then
  cc -O2 -Wall -Wextra -shared -fPIC -o "$plugin" bench/handheld/cost_plugin.c
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$game"/*.bmp "$game/font.mxf" "$work/"

# The instructions of a run of PROGRAM to poll COUNT.
instructions() {
  local program=$1 count=$2 status=0
  (cd "$work" && env FXHOOK_TIME=1 FXHOOK_MAX_POLLS="$count" SDL_VIDEODRIVER=dummy FX_FPS=0 \
     FX_PANEL="$panel" timeout 300 qemu-aarch64 -L "$sysroot" -E LD_LIBRARY_PATH="$OLDPWD/$game/libs.aarch64" \
     -E LD_PRELOAD="$OLDPWD/$hook" -plugin "$OLDPWD/$plugin" -d plugin -D "$work/counts.txt" \
     "$OLDPWD/$game/$program.aarch64" >/dev/null 2>&1) || status=$?
  [ $status -eq 98 ] || { echo "portmaster-cost: $program ended with $status (124: hung, 300 s)" >&2; exit 1; }
  sed -n 's/^exit insns \([0-9]*\) .*/\1/p' "$work/counts.txt"
}

printf '| program | instructions a frame | cycles a frame at IPC %s | share of a %d MHz core at %d frames/s |\n' \
  "$ipc" "$mhz" "$rate"
echo '|---|---|---|---|'
for program in fadefx driftfx; do
  short=$(instructions "$program" 10)
  long=$(instructions "$program" 40)
  awk -v p="$program" -v a="$short" -v b="$long" -v ipc="$ipc" -v mhz="$mhz" -v rate="$rate" 'BEGIN {
    per = (b - a) / 30; cycles = per / ipc
    printf "| %s | %.2f M | %.2f M | %.1f %% |\n", p, per / 1e6, cycles / 1e6, 100 * cycles * rate / (mhz * 1e6) }'
done
