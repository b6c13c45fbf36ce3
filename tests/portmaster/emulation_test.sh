#!/usr/bin/env bash
# The PortMaster port's programs as the devices run them, under qemu-aarch64
# (user mode) in the arm64 root of scripts/portmaster-sysroot.sh: Debian's
# SDL 2 under the port's sdl12-compat, SDL 2's dummy display standing for the
# panel (it saves each frame it shows, SDL_VIDEO_DUMMY_SAVE_FRAMES).
#
#   bash tests/portmaster/emulation_test.sh ZIP X86_BUILD PORT_BUILD SYSROOT TOOLCHAIN
#
# ZIP is unpacked as PortMaster installs it; X86_BUILD is the desktop build
# (build/) whose programs give the screens to match, PORT_BUILD the preset
# portmaster's (its aarch64 test hook), TOOLCHAIN the compiler root of
# scripts/portmaster-toolchain.sh (its objdump, and bullseye's aarch64 glibc
# 2.31). Both programs run with the test hook preloaded (tests/hook/fxhook.cpp:
# time() fixed, scripted pad buttons, screen dumps). Checks:
#   - the shipped ELF files (tests/portmaster/elf_check.sh), and that check's
#     own refusal of Debian's unmodified sdl12-compat (GLIBC_2.34) and of a
#     program linked without -static-libstdc++;
#   - the shipped programs load on glibc 2.31 (no version error);
#   - at panels of 640x480, 480x320 and 720x720: the program's screens are the
#     x86 build's, byte for byte, and the panel shows the last of them
#     enlarged by the largest whole factor that fits, centred on black;
#   - the pad: SDL 2's game-controller buttons reach driftfx as the GP2X's
#     (the x86 build gets the GP2X numbers): the same screens and the same
#     snapshot; START ends driftfx; guide stands for nothing (fadefx goes on);
#   - SIGTERM ends either program, paced, with status 0 within 3 s.
# Every run has a time limit. The last line is "portmaster-emulation: N
# passed, 0 failed" (or the failures' count, with status 1).
set -uo pipefail
zip=$(realpath "$1") x86=$(realpath "$2") port_build=$(realpath "$3") sysroot=$4 toolchain=$5
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
unzip -q "$zip" -d "$work/ports"
game=$work/ports/pixelfx
x86_hook=$x86/tests/libfxhook.so
arm_hook=$port_build/portmaster/libfxhook.so
x86_compat=$(bash "$here/../../scripts/sdl-compat-dir.sh")
passed=0
failed=0

check() {
  local name=$1
  shift
  if "$@"; then
    echo "ok - $name"
    passed=$((passed + 1))
  else
    echo "not ok - $name"
    failed=$((failed + 1))
  fi
}

# A fresh folder with the port's pictures and font.
folder() {
  local dir
  dir=$(mktemp -d "$work/run.XXXXXX")
  cp "$game"/*.bmp "$game/font.mxf" "$dir/"
  echo "$dir"
}

# run_arm DIR PROGRAM SECONDS VAR=VALUE...: the port's program under
# qemu-aarch64. The program has qemu's environment; only the loader's
# variables go through -E (which splits values at commas), so that they reach
# the program's loader and not qemu's own.
run_arm() {
  local dir=$1 program=$2 seconds=$3 status
  shift 3
  (cd "$dir" && env FXHOOK_TIME=1 SDL_VIDEODRIVER=dummy FX_FPS=0 "$@" \
     timeout "$seconds" qemu-aarch64 -L "$sysroot" -E LD_LIBRARY_PATH="$game/libs.aarch64" \
     -E LD_PRELOAD="$arm_hook" "$game/$program.aarch64" >"$dir/out.txt" 2>&1)
  status=$?
  [ $status -ne 124 ] || echo "# $program (aarch64) hung: ended after $seconds s" >&2
  return $status
}

# run_x86 DIR PROGRAM VAR=VALUE...: the desktop build's program, at scale 1,
# against sdl12-compat too (its snapshots' BMP headers are its own).
run_x86() {
  local dir=$1 program=$2
  shift 2
  (cd "$dir" && env LD_LIBRARY_PATH="$x86_compat" LD_PRELOAD="$x86_hook" FXHOOK_TIME=1 SDL_VIDEODRIVER=dummy FX_FPS=0 "$@" \
     timeout 60 "$x86/$program/$program" >"$dir/out.txt" 2>&1)
  local status=$?
  [ $status -ne 124 ] || echo "# $program (x86) hung: ended after 60 s" >&2
  return $status
}

status_is() { [ "$1" -eq "$2" ] || { echo "# status $1, not $2" >&2; return 1; }; }

same_files() {
  local a=$1 b=$2 name
  shift 2
  for name in "$@"; do
    cmp -s "$a/$name" "$b/$name" || { echo "# $name differs or is missing" >&2; return 1; }
  done
}

# panel_shows DUMP_FOLDER FRAME.bmp WxH: the panel's frame (a 24-bit BMP of
# SDL 2's dummy display) is of the panel's size and one of the program's screens dumped there (update*.raw,
# 16-bit) enlarged by the largest whole factor that fits, centred on black:
# every panel pixel is its screen pixel widened as SDL 2 widens 5 and 6 bits
# to 8 (v * 255 / max rounded down; green's bits in the pixel's high byte and
# in its low byte each widened so and added), which the layer does itself
# where it converts. sdl12-compat presents at its own pace, so the newest
# frame may show a screen a little before the last.
panel_shows() {
  python3 - "$@" <<'EOF'
import glob, struct, sys
dumps = {}
for path in glob.glob(sys.argv[1] + '/update*.raw'):
    raw = open(path, 'rb').read()
    w, h, depth, pitch = struct.unpack_from('<4i', raw, 0)
    rows = [raw[16 + y * pitch:16 + y * pitch + w * 2] for y in range(h)]
    dumps[b''.join(rows)] = path
bmp = open(sys.argv[2], 'rb').read()
offset, = struct.unpack_from('<I', bmp, 10)
W, H, _, bits = struct.unpack_from('<iiHH', bmp, 18)
if bits != 24 or depth != 16 or f'{W}x{abs(H)}' != sys.argv[3]:
    sys.exit(f'# frame of {W}x{abs(H)}x{bits}, not {sys.argv[3]}x24, or screen of {depth} bits')
k = max(1, min(W // w, abs(H) // h))
x0, y0 = (W - w * k) // 2, (abs(H) - h * k) // 2
stride = (W * 3 + 3) & ~3
five = [v * 255 // 31 for v in range(32)]
six = [(v >> 3 << 3) * 255 // 63 + (v & 7) * 255 // 63 for v in range(64)]
def top_bits(x, y):
    at = offset + (y if H < 0 else abs(H) - 1 - y) * stride + x * 3
    b, g, r = bmp[at:at + 3]
    if (r, g, b) != (five[r >> 3], six[g >> 2], five[b >> 3]):
        sys.exit(f'# {sys.argv[2]}: pixel {x},{y} is {r},{g},{b}, not a 16-bit pixel widened as SDL 2 widens it')
    return (r >> 3) << 11 | (g >> 2) << 5 | b >> 3
screen = bytearray()
for y in range(abs(H)):
    for x in range(W):
        sx, sy = (x - x0) // k, (y - y0) // k
        inside = x >= x0 and y >= y0 and sx < w and sy < h
        value = top_bits(x, y)
        if not inside and value != 0:
            sys.exit(f'# {sys.argv[2]}: pixel {x},{y} outside the {w * k}x{h * k} area at {x0},{y0} is not black')
        if inside and (x - x0) % k == 0 and (y - y0) % k == 0:
            screen += struct.pack('<H', value)
        elif inside and value != top_bits(x0 + sx * k, y0 + sy * k):
            sys.exit(f'# {sys.argv[2]}: pixel {x},{y} differs from its block at factor {k}')
if bytes(screen) not in dumps:
    sys.exit(f'# {sys.argv[2]}: the {w}x{h} screen at factor {k}, {x0},{y0} is none of the dumped screens')
EOF
}

echo "=== the shipped ELF files, and the check's own refusals"
objdump=$toolchain/bin/aarch64-linux-gnu-objdump
check "programs and libSDL-1.2.so.0: aarch64, needs, GLIBC_2.30 at most" \
  bash "$here/elf_check.sh" "$objdump" "$game"/{fadefx,driftfx}.aarch64 "$game/libs.aarch64/libSDL-1.2.so.0"
bad_cpp=$work/bad.cpp
printf '#include <string>\nint main(int c, char**) { return std::to_string(c).size(); }\n' >"$bad_cpp"
"$toolchain/bin/aarch64-linux-gnu-g++" -o "$work/dynamic-libstdc++" "$bad_cpp"
for bad in "$sysroot/usr/lib/aarch64-linux-gnu/sdl12-compat/libSDL-1.2.so.0" "$work/dynamic-libstdc++"; do
  check "the ELF check refuses $(basename "$bad")" \
    eval "! bash '$here/elf_check.sh' '$objdump' '$bad' | sed 's/^/# refused: /' >&2"
done
old_libc=$toolchain/usr/aarch64-linux-gnu
loads_on_old_glibc() {
  local dir
  dir=$(folder)
  { (cd "$dir" && timeout 60 qemu-aarch64 -L "$old_libc" -E LD_LIBRARY_PATH="$game/libs.aarch64" \
     -E SDL_VIDEODRIVER=dummy "$game/$1.aarch64" >"$dir/out.txt" 2>&1); } 2>/dev/null
  # No SDL 2 there: sdl12-compat says so and stops the program, but the
  # loader took the program and the library.
  local status=$?
  ! grep -q "version \`GLIBC" "$dir/out.txt" && grep -q "Failed loading SDL2 library" "$dir/out.txt" ||
    { echo "# status $status: $(head -3 "$dir/out.txt")" >&2; return 1; }
}
for program in fadefx driftfx; do
  check "$program.aarch64 loads on bullseye's glibc 2.31" loads_on_old_glibc "$program"
done

echo "=== the screens under qemu-aarch64 against the x86 build's, and the panel"
declare -A frames dumps
for program in fadefx driftfx; do
  x86_dir=$(folder)
  run_x86 "$x86_dir" "$program" FXHOOK_DUMP="$x86_dir" FXHOOK_DUMP_AT=1,5,20 FXHOOK_MAX_POLLS=21
  for panel in 640x480 480x320 720x720; do
    arm_dir=$(folder)
    run_arm "$arm_dir" "$program" 120 FXHOOK_DUMP="$arm_dir" FXHOOK_DUMP_AT=all FXHOOK_MAX_POLLS=21 \
      FX_PANEL="${panel}x16" SDL_VIDEO_DUMMY_SAVE_FRAMES=1
    check "$program at $panel: the x86 build's screens 1, 5 and 20" \
      same_files "$x86_dir" "$arm_dir" update1.raw update5.raw update20.raw
    frame=$(ls "$arm_dir"/SDL_window*.bmp 2>/dev/null | tail -1)
    check "$program at $panel: the panel shows the screen enlarged and centred" \
      panel_shows "$arm_dir" "${frame:-none}" "$panel"
    frames[$program]=$frame dumps[$program]=$arm_dir
  done
done
check "the panel check refuses fadefx's panel as driftfx's screen" \
  eval "! panel_shows '${dumps[driftfx]}' '${frames[fadefx]}' 720x720"
# The same frame widened as classic SDL 1.2 widens (the bits moved up: 31
# gives 248): the top bits stay the same, the pixels do not.
shifted=$(folder)/shifted.bmp
python3 - "${frames[driftfx]}" "$shifted" <<'EOF'
import struct, sys
bmp = bytearray(open(sys.argv[1], 'rb').read())
offset, = struct.unpack_from('<I', bmp, 10)
W, H = struct.unpack_from('<ii', bmp, 18)
stride = (W * 3 + 3) & ~3
for y in range(abs(H)):
    for at in range(offset + y * stride, offset + y * stride + W * 3, 3):
        bmp[at] &= 0xF8
        bmp[at + 1] &= 0xFC
        bmp[at + 2] &= 0xF8
open(sys.argv[2], 'wb').write(bmp)
EOF
check "the panel check refuses driftfx's panel widened by shifting" \
  eval "! panel_shows '${dumps[driftfx]}' '$shifted' 720x720"

echo "=== the pad's buttons as the GP2X's"
# SDL 2's b, back, x, d-pad up, a: the GP2X's B (13), SELECT (9), X (14), up (0), A (12).
x86_dir=$(folder)
run_x86 "$x86_dir" driftfx FXHOOK_DUMP="$x86_dir" FXHOOK_DUMP_AT=8,16 FXHOOK_MAX_POLLS=17 \
  FXHOOK_EVENTS="3:jd13;6:jd9;9:jd14;11:jd0;13:jd12"
arm_dir=$(folder)
run_arm "$arm_dir" driftfx 120 FXHOOK_DUMP="$arm_dir" FXHOOK_DUMP_AT=8,16 FXHOOK_MAX_POLLS=17 \
  FXHOOK_EVENTS="3:jd1;6:jd4;9:jd2;11:jd11;13:jd0" FX_PANEL=640x480x16
check "driftfx: b, back, x, up, a steer and snap as B, SELECT, X, up, A" \
  same_files "$x86_dir" "$arm_dir" update8.raw update16.raw tovi1.bmp
arm_dir=$(folder)
run_arm "$arm_dir" driftfx 120 FXHOOK_EVENTS="3:jd6" FXHOOK_MAX_POLLS=40 FX_PANEL=640x480x16
check "driftfx: start ends it, status 0" status_is $? 0
arm_dir=$(folder)
run_arm "$arm_dir" fadefx 120 FXHOOK_EVENTS="3:jd5" FXHOOK_MAX_POLLS=10 FX_PANEL=640x480x16
check "fadefx: guide stands for no button (it goes on to the poll limit)" status_is $? 98
arm_dir=$(folder)
run_arm "$arm_dir" fadefx 120 FXHOOK_EVENTS="3:jd3" FXHOOK_MAX_POLLS=10 FX_PANEL=640x480x16
check "fadefx: y ends it, status 0" status_is $? 0

echo "=== SIGTERM (PortMaster's quit hotkey) ends either program within 3 s"
sigterm_ends() {
  local program=$1 dir pid start elapsed status
  dir=$(folder)
  (cd "$dir" && exec timeout 60 qemu-aarch64 -L "$sysroot" -E LD_LIBRARY_PATH="$game/libs.aarch64" \
     -E SDL_VIDEODRIVER=dummy -E FX_PANEL=640x480x16 "$game/$program.aarch64" >"$dir/out.txt" 2>&1) &
  pid=$!
  sleep 3  # started and running, paced at 30 frames a second
  start=$(date +%s%N)
  kill -TERM "$pid"  # timeout, which passes it on to qemu-aarch64, which passes it to the program
  for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$pid" 2>/dev/null; then
    echo "# $program still runs 5 s after SIGTERM: ended" >&2
    kill -KILL "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    return 1
  fi
  wait "$pid"
  status=$?
  elapsed=$(( ($(date +%s%N) - start) / 1000000 ))
  echo "# $program: status $status, $elapsed ms after SIGTERM" >&2
  [ $status -eq 0 ] && [ $elapsed -le 3000 ]
}
for program in fadefx driftfx; do
  check "$program: SIGTERM, status 0 within 3 s" sigterm_ends "$program"
done

echo "portmaster-emulation: $passed passed, $failed failed"
[ $failed -eq 0 ]
