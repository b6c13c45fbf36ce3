#!/usr/bin/env bash
# Tests the SD card bundle made by scripts/bundle.sh:
#   bundle_test.sh ZIP STATIC_BUILD ARM_BUILD SYSROOT
# ZIP is the bundle, STATIC_BUILD the build its programs come from (they
# still have their symbols there), ARM_BUILD the dynamically linked ARM build
# with the test hook, SYSROOT that build's sysroot.
#
# The programs are unpacked into a temporary folder and run there headless
# under qemu-arm on an ARMv5TE core without a library root, so that only a
# static program can start. A static program cannot take the preloaded hook; its screen is read
# instead through qemu's debugger stub with gdb at chosen updates, and must
# equal the screen that the dynamic ARM build shows (dumped by the hook) at
# the same updates, on the same pictures, font and random seed.
#
# On a panel stand-in (FX_PANEL) that cannot show the program's mode, the
# handheld layer shows the program's screen scaled to fit and converted: the
# panel, read through gdb at the layer's SDL_UpdateRects, must be the
# dynamic build's screen at that update, as a plain reference (below)
# places and converts it, while the program's own screen stays the dynamic
# build's byte for byte.
#
# Prints one line per check and "bundle: N passed, M failed".
set -uo pipefail
zip=$(realpath "$1") static=$(realpath "$2") arm=$(realpath "$3") sysroot=$(realpath "$4")
export SDL_VIDEODRIVER=dummy
unset QEMU_LD_PREFIX LD_LIBRARY_PATH
# The oldest core the programs are built for: ARMv5TE (ARM926EJ-S).
qemu=$(command -v qemu-arm || command -v qemu-arm-static)
cpu=(-cpu arm926)
seed=4711
updates=(1 2 30)  # driftfx: the loading message, its first frame, a later one

tmp=$(mktemp -d)
trap '[ -n "${KEEP:-}" ] || rm -rf "$tmp"' EXIT
. "$(dirname "$0")/check.sh"

expected_files="README.txt
driftfx.gpe
fadefx.gpe
font.mxf
img1.bmp
img2.bmp
img3.bmp
img4.bmp
quenbrel.bmp"

contents() {
  unzip -q "$zip" -d "$tmp/unzipped" &&
    diff <(echo "$expected_files") <(ls -A "$tmp/unzipped/pixelfx")
}
check "the zip holds pixelfx/ with both programs, pictures, font and README.txt" contents

# No program interpreter and no dynamic section; the loadable bytes are those
# of the program as built (the .gpe has only lost its symbols).
static_program() {
  local gpe=$tmp/unzipped/pixelfx/$1.gpe
  ! arm-linux-gnueabi-readelf -l "$gpe" | grep -E 'INTERP|DYNAMIC' &&
    arm-linux-gnueabi-objcopy -O binary "$gpe" "$tmp/$1.gpe.bin" &&
    arm-linux-gnueabi-objcopy -O binary "$static/$1/$1" "$tmp/$1.built.bin" &&
    cmp "$tmp/$1.gpe.bin" "$tmp/$1.built.bin"
}

# Runs the program in a fresh copy of the unpacked folder for a few seconds,
# ends it with SIGTERM (SDL turns it into a quit request) and checks the exit:
# status 0 after the hand-off to the menu program failed (no /usr/gp2x here),
# nothing on standard error, and the folder as it was.
run_and_quit() {
  local dir=$tmp/run-$1
  cp -a "$tmp/unzipped/pixelfx" "$dir"
  (cd "$dir" && exec "$qemu" "${cpu[@]}" -strace -D "$tmp/$1.strace" "./$1.gpe" >"$tmp/$1.out" 2>"$tmp/$1.err") &
  local pid=$!
  sleep 3
  kill -0 "$pid" || { echo "$1 ended before SIGTERM"; return 1; }
  kill -TERM "$pid"
  wait "$pid"
  local status=$?
  echo "status $status"
  [ "$status" -eq 0 ] || return 1
  [ ! -s "$tmp/$1.err" ] || { cat "$tmp/$1.err"; return 1; }
  # The last calls: the menu's folder and program, both missing, then exit 0.
  tail -3 "$tmp/$1.strace" | sed 's/^[0-9]* //' >"$tmp/$1.exit"
  diff "$tmp/$1.exit" - <<'EOF' || return 1
chdir("/usr/gp2x") = -1 errno=2 (No such file or directory)
execve("/usr/gp2x/gp2xmenu",{"/usr/gp2x/gp2xmenu",NULL}) = -1 errno=2 (No such file or directory)
exit_group(0)
EOF
  diff <(echo "$expected_files") <(ls -A "$dir")
}

# The screen at each of the updates, from the static program through gdb and
# from the dynamic build through the hook; the two must be the same bytes.
same_frames() {
  local program=$1 dir=$tmp/frames-$1
  mkdir -p "$dir/static" "$dir/dynamic"
  cp "$tmp/unzipped/pixelfx/"*.bmp "$tmp/unzipped/pixelfx/font.mxf" "$tmp/unzipped/pixelfx/$program.gpe" "$dir/static/"
  cp "$tmp/unzipped/pixelfx/"*.bmp "$tmp/unzipped/pixelfx/font.mxf" "$dir/dynamic/"

  {
    echo "file $static/$program/$program"
    echo "target remote $dir/gdb.sock"
    if [ "$program" = driftfx ]; then  # the seed that time() would give
      printf '%s\n' "break *srand" "commands" "silent" "set \$r0 = $seed" "continue" "end"
    fi
    echo "break *SDL_UpdateRect"
    local k previous=0
    for k in "${updates[@]}"; do
      [ $((k - previous)) -gt 1 ] && echo "ignore \$bpnum $((k - previous - 1))"
      echo "continue"
      echo "set \$s = (SDL_Surface*)\$r0"
      echo "dump binary memory $dir/static/update$k.raw \$s->pixels ((char*)\$s->pixels)+\$s->pitch*\$s->h"
      previous=$k
    done
    echo "kill"
  } >"$dir/dump.gdb"
  (cd "$dir/static" && exec "$qemu" "${cpu[@]}" -g "$dir/gdb.sock" "./$program.gpe" >/dev/null 2>&1) &
  local pid=$!
  for _ in $(seq 50); do [ -S "$dir/gdb.sock" ] && break; sleep 0.1; done
  timeout 300 gdb-multiarch -batch -nx -x "$dir/dump.gdb" >"$dir/gdb.log" 2>&1
  wait "$pid"

  local at
  at=$(IFS=,; echo "${updates[*]}")
  (cd "$dir/dynamic" && FXHOOK_TIME=$seed FXHOOK_DUMP=. FXHOOK_DUMP_AT=$at \
     FXHOOK_EVENTS="$((${updates[-1]} + 1)):quit" \
     exec "$qemu" -L "$sysroot" -E LD_PRELOAD="$arm/tests/libfxhook.so" "$arm/$program/$program") || return 1
  for k in "${updates[@]}"; do
    # The hook's dumps start with a 16-byte header (width, height, depth, pitch).
    tail -c +17 "$dir/dynamic/update$k.raw" | cmp - "$dir/static/update$k.raw" || {
      echo "update $k differs"
      return 1
    }
  done
}

# The panel that a w x h, 16-bit screen (raw RGB565 on standard input) gives
# on a pw x ph panel of the depth, as od prints it: one 16-bit value per
# pixel, or the bytes blue, green, red of a 24-bit pixel. The screen lies
# whole and centred, its own size when it fits, else shrunk keeping its
# proportions; each panel pixel shows the screen pixel at its centre, the
# colour widened as SDL_GetRGB does; black around it.
reference_panel() {  # w h pw ph depth
  od -An -v -tu2 -w2 | awk -v sw="$1" -v sh="$2" -v pw="$3" -v ph="$4" -v depth="$5" '
    { v[NR - 1] = $1 }
    END {
      aw = sw; ah = sh
      if (sw > pw || sh > ph) {
        if (sw * ph >= sh * pw) { aw = pw; ah = int(sh * pw / sw) } else { ah = ph; aw = int(sw * ph / sh) }
      }
      ax = int((pw - aw) / 2); ay = int((ph - ah) / 2)
      for (y = 0; y < ph; y++) for (x = 0; x < pw; x++) {
        p = 0
        if (x >= ax && x < ax + aw && y >= ay && y < ay + ah)
          p = v[int((2 * (y - ay) + 1) * sh / (2 * ah)) * sw + int((2 * (x - ax) + 1) * sw / (2 * aw))]
        if (depth == 16) { print p; continue }
        r = int(p / 2048); g = int(p / 32) % 64; b = p % 32
        print b * 8 + int(b / 4), g * 4 + int(g / 16), r * 8 + int(r / 4)
      }
    }'
}

# The static program on a panel stand-in, at update 2 (fadefx's second frame,
# driftfx's first): its own screen at SDL_UpdateRect and then the panel at
# the layer's SDL_UpdateRects (not SDL's own call inside SDL_UpdateRect,
# which is on the program's surface).
panel_frames() {  # program, panel WxHxDEPTH
  local program=$1 panel=$2 dir=$tmp/panel-$1-$2
  local pw=${panel%%x*} depth=${panel##*x} ph
  ph=${panel#*x} ph=${ph%x*}
  mkdir -p "$dir"
  cp "$tmp/unzipped/pixelfx/"*.bmp "$tmp/unzipped/pixelfx/font.mxf" "$tmp/unzipped/pixelfx/$program.gpe" "$dir/"
  {
    echo "file $static/$program/$program"
    echo "target remote $dir/gdb.sock"
    if [ "$program" = driftfx ]; then
      printf '%s\n' "break *srand" "commands" "silent" "set \$r0 = $seed" "continue" "end"
    fi
    echo "break *SDL_UpdateRect"
    echo "ignore \$bpnum 1"
    echo "continue"
    echo "set \$s = (SDL_Surface*)\$r0"
    echo "dump binary memory $dir/screen.raw \$s->pixels ((char*)\$s->pixels)+\$s->pitch*\$s->h"
    echo "break *SDL_UpdateRects if \$r0 != \$s"
    echo "continue"
    echo "set \$p = (SDL_Surface*)\$r0"
    echo "dump binary memory $dir/panel.raw \$p->pixels ((char*)\$p->pixels)+\$p->pitch*\$p->h"
    echo "print \$p->w * 100000 + \$p->h * 100 + \$p->format->BitsPerPixel"
    echo "kill"
  } >"$dir/dump.gdb"
  (cd "$dir" && FX_PANEL=$panel exec "$qemu" "${cpu[@]}" -g "$dir/gdb.sock" "./$program.gpe" >/dev/null 2>&1) &
  local pid=$!
  for _ in $(seq 50); do [ -S "$dir/gdb.sock" ] && break; sleep 0.1; done
  timeout 300 gdb-multiarch -batch -nx -x "$dir/dump.gdb" >"$dir/gdb.log" 2>&1
  wait "$pid"
  grep -q "= $((pw * 100000 + ph * 100 + depth))\$" "$dir/gdb.log" || { echo "the panel is not $panel"; return 1; }
  cmp "$dir/screen.raw" <(tail -c +17 "$tmp/frames-$program/dynamic/update2.raw") || return 1
  local w=480 h=272 words=(-tu2 -w2)
  [ "$program" = fadefx ] || { w=320 h=240; }
  [ "$depth" = 16 ] || words=(-tu1 -w3)
  diff -q <(reference_panel "$w" "$h" "$pw" "$ph" "$depth" <"$dir/screen.raw") \
    <(od -An -v "${words[@]}" "$dir/panel.raw" | awk '{ $1 = $1; print }')
}

for program in fadefx driftfx; do
  check "$program.gpe is statically linked, the program as built less its symbols" static_program "$program"
  check "$program.gpe runs under qemu-arm without a library root; SIGTERM ends it with status 0 after the failed hand-off, leaving no files" run_and_quit "$program"
  check "$program.gpe draws the same screens as the dynamic ARM build at updates ${updates[*]}" same_frames "$program"
done
check "fadefx.gpe on a 320x240 16-bit panel (GP2X): its screen shrunk to 320x181, centred" panel_frames fadefx 320x240x16
check "fadefx.gpe on a 320x240 24-bit panel (Caanoo): its screen shrunk and converted" panel_frames fadefx 320x240x24
check "driftfx.gpe on a 320x240 24-bit panel (Caanoo): its screen converted" panel_frames driftfx 320x240x24

echo "bundle: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
