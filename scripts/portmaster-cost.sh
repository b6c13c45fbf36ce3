#!/usr/bin/env bash
# What a frame of the PortMaster port costs on aarch64, in instructions, by
# where they run, and the share of a device's core that comes to:
#
#   bash scripts/portmaster-cost.sh    # after bash scripts/portmaster.sh
#
# Each program of build-portmaster/port/ runs under qemu-aarch64 with the
# instruction-counting plugin (bench/handheld/cost_plugin.c, memory=off,
# counting by object: the program with our layer, sdl12-compat, SDL 2 by the
# function sdl12-compat called, each with the libc and dynamic-linker code
# it calls) on a 640 x 480 panel (FX_PANEL; FX_COST_PANEL=WxHx16 another),
# SDL 2's dummy display with its software renderer, unpaced, for 10 and for
# 40 frames (the test hook ends it at that poll, time() fixed); the
# difference over 30 is one frame.
#
# Two shares of a Cortex-A53 core at 1.2 GHz at 30 frames a second, at
# FX_IPC instructions a cycle (default 0.7; docs/performance.md says why):
# - all: every instruction counted, SDL 2's software renderer included
#   (an upper bound);
# - device: what a device's CPU runs when SDL 2 draws with the GPU (KMSDRM
#   with GLES): everything but SDL 2's SDL_Render* calls (the software
#   renderer's scaling and drawing, which the GPU does there), plus the GL
#   driver's copy of the streamed texture, counted as a memcpy of its bytes
#   (FX_UPLOAD_IPB instructions a byte, default 0.16: glibc's aarch64 memcpy
#   moves 64 bytes with four load pairs, four store pairs and two loop
#   instructions).
set -euo pipefail
cd "$(dirname "$0")/.."
ipc=${FX_IPC:-0.7}
upload_ipb=${FX_UPLOAD_IPB:-0.16}
panel=${FX_COST_PANEL:-640x480x16}
game=build-portmaster/port/pixelfx
hook=build-portmaster/portmaster/libfxhook.so
[ -x "$game/driftfx.aarch64" ] || { echo "portmaster-cost: run bash scripts/portmaster.sh first" >&2; exit 1; }
sysroot=$(bash scripts/portmaster-sysroot.sh)
sdl2=$(ls "$sysroot"/usr/lib/aarch64-linux-gnu/libSDL2-2.0.so.0.*.* | head -n 1)
plugin=build-portmaster/fxcost_plugin.so
if [ ! -f "$plugin" ] || [ bench/handheld/cost_plugin.c -nt "$plugin" ]; then
  cc -O2 -Wall -Wextra -shared -fPIC -o "$plugin" bench/handheld/cost_plugin.c
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/run"
cp "$game"/*.bmp "$game/font.mxf" "$work/run/"
nm -D --defined-only "$sdl2" >"$work/sdl2-symbols.txt"

# The counts of a run of PROGRAM to poll COUNT, into FILE.
count() {
  local program=$1 polls=$2 file=$3 status=0
  (cd "$work/run" && env FXHOOK_TIME=1 FXHOOK_MAX_POLLS="$polls" SDL_VIDEODRIVER=dummy FX_FPS=0 \
     FX_PANEL="$panel" timeout 300 qemu-aarch64 -L "$sysroot" -E LD_LIBRARY_PATH="$OLDPWD/$game/libs.aarch64" \
     -E LD_PRELOAD="$OLDPWD/$hook" \
     -plugin "$OLDPWD/$plugin,memory=off,owner=$program,owner=libSDL-1.2,owner=libfxhook,api=libSDL2" \
     -d plugin -D "$file" "$OLDPWD/$game/$program.aarch64" >/dev/null 2>&1) || status=$?
  [ $status -eq 98 ] || { echo "portmaster-cost: $program ended with $status (124: hung, 300 s)" >&2; exit 1; }
}

for program in fadefx driftfx; do
  count "$program" 10 "$work/$program.10"
  count "$program" 40 "$work/$program.40"
done
python3 - "$work" "$ipc" "$upload_ipb" "$panel" <<'PY'
import bisect, sys
work, ipc, upload_ipb, panel = sys.argv[1], float(sys.argv[2]), float(sys.argv[3]), sys.argv[4]
mhz, rate, frames = 1200, 30, 30
# The programs' screens. sdl12-compat streams what is updated (here the
# whole screen, each frame) into a texture of 4 bytes a pixel: SDL 2.26's
# GLES 2 renderer, like its software one, takes no 16-bit texture. Where the
# screen fills the panel at a whole factor, SDL 2 enlarges it and the texture
# is the screen's size; elsewhere the layer's copy on the panel is streamed.
screens = {"fadefx": (480, 272), "driftfx": (320, 240)}
pw, ph = (int(v) for v in panel.split("x")[:2])

def streamed_pixels(w, h):
    if pw % w == 0 and ph % h == 0 and pw // w == ph // h:
        return w * h
    factor = min(pw // w, ph // h)
    if factor >= 1:
        return w * factor * h * factor
    scale = min(pw / w, ph / h)
    return int(w * scale) * int(h * scale)

symbols = []
for line in open(f"{work}/sdl2-symbols.txt"):
    f = line.split()
    if len(f) == 3 and f[1] in "TtWi":
        symbols.append((int(f[0], 16), f[2]))
symbols.sort()
starts = [s[0] for s in symbols]

def function(entry):
    at = int(entry, 16)
    i = bisect.bisect_right(starts, at) - 1
    return symbols[i][1] if i >= 0 and starts[i] == at else "(a return into SDL 2)"

def part(obj, owner, entry, program):
    if owner.startswith("libSDL2"):
        return "SDL 2: " + function(entry)
    if owner.startswith(program):
        return "the program and our layer"
    if owner.startswith("libSDL-1.2"):
        return "sdl12-compat"
    if owner.startswith("libfxhook"):
        return "the test hook (not on a device)"
    return "start-up code"

def counts(program, polls):
    parts, total = {}, 0
    for line in open(f"{work}/{program}.{polls}"):
        f = line.split()
        if f[0] == "exit":
            total = int(f[2])
        elif f[0] == "part":
            key = part(f[1], f[2], f[3], program)
            parts[key] = parts.get(key, 0) + int(f[4])
    return parts, total

def share(instructions):
    return 100 * instructions / ipc * rate / (mhz * 1e6)

print(f"Panel {panel}; instructions a frame (runs of 40 less 10 frames, over 30); shares of a {mhz} MHz core "
      f"at {rate} frames/s at IPC {ipc}.\n")
print("| program | part | instructions a frame | on a device |")
print("|---|---|---:|---|")
summary = []
for program in ("fadefx", "driftfx"):
    (short, short_total), (long, long_total) = counts(program, 10), counts(program, 40)
    per = {k: (long.get(k, 0) - short.get(k, 0)) / frames for k in long}
    total = (long_total - short_total) / frames
    device = 0
    for key, value in sorted(per.items(), key=lambda kv: -kv[1]):
        if value < 500:
            continue
        gpu = key.startswith("SDL 2: SDL_Render")
        hook = key.startswith("the test hook")
        where = "GPU (SDL 2's renderer)" if gpu else "not there" if hook else "CPU"
        if not gpu and not hook:
            device += value
        print(f"| {program} | {key} | {value / 1e6:.3f} M | {where} |")
    upload_bytes = 4 * streamed_pixels(*screens[program])
    upload = upload_bytes * upload_ipb
    device += upload
    print(f"| {program} | GL driver's texture upload: {upload_bytes:,} bytes a frame, as memcpy | "
          f"{upload / 1e6:.3f} M (modelled) | CPU |")
    summary.append((program, total, device))
print()
print("| program | all (upper bound) | share | device model | share |")
print("|---|---:|---:|---:|---:|")
for program, total, device in summary:
    print(f"| {program} | {total / 1e6:.2f} M | {share(total):.1f} % | {device / 1e6:.2f} M | {share(device):.1f} % |")
PY
