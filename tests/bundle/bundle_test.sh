#!/usr/bin/env bash
# Tests the SD card bundle made by scripts/bundle.sh:
#   bundle_test.sh ZIP STATIC_BUILD ARM_BUILD SYSROOT
# ZIP is the bundle, STATIC_BUILD the build its programs come from (they
# still have their symbols there), ARM_BUILD the dynamically linked ARM build
# with the test hook, SYSROOT that build's sysroot.
#
# The programs are unpacked into a temporary folder and run there headless
# under qemu-arm without a library root, on both cores of the GP2X family:
# ti925t (ARMv4T, as the F100/F200's ARM920T) and arm926 (the Wiz and
# Caanoo's ARM926EJ-S). A static program cannot take the preloaded hook; its
# screen is read instead through qemu's debugger stub with gdb at chosen
# updates, and must equal the screen that the dynamic ARM build shows (dumped
# by the hook) at the same updates, on the same pictures, font and random
# seed; gdb also pushes the SELECT button for a snapshot, which must equal
# the dynamic build's.
#
# On a panel stand-in (FX_PANEL) that cannot show the program's mode, the
# handheld layer shows the program's screen scaled to fit and converted: the
# panel, read through gdb at the layer's SDL_UpdateRects, must be the
# dynamic build's screen at that update, as a plain reference (below)
# places and converts it, while the program's own screen stays the dynamic
# build's byte for byte.
#
# The system calls of every run (qemu-arm -strace) are listed per program and
# must all be in handheld/kernel/linux-2.4.25-arm-syscalls.txt (and so in the
# 2.6.24 list); the programs' instructions are scanned by arm_scan.sh.
# STATIC_BUILD also holds tests/bundle/threads, which tries a second thread.
#
# Prints one line per check and "bundle: N passed, M failed".
set -uo pipefail
zip=$(realpath "$1") static=$(realpath "$2") arm=$(realpath "$3") sysroot=$(realpath "$4")
here=$(cd "$(dirname "$0")" && pwd)
kernel=$here/../../handheld/kernel
toolchain=$(bash "$here/../../scripts/gp2x-toolchain.sh")
export SDL_VIDEODRIVER=dummy
unset QEMU_LD_PREFIX LD_LIBRARY_PATH
qemu=$(command -v qemu-arm || command -v qemu-arm-static)
cpus=(ti925t arm926)
seed=4711
updates=(1 2 30)  # driftfx: the loading message, its first frame, a later one
snapshot_at=3     # driftfx: SELECT before this poll, after update 3

tmp=$(mktemp -d)
trap '[ -n "${KEEP:-}" ] || rm -rf "$tmp"' EXIT
. "$(dirname "$0")/check.sh"
. "$(dirname "$0")/panel.sh"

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

# Runs the program on the core in a fresh copy of the unpacked folder for a
# few seconds, ends it with SIGTERM (SDL turns it into a quit request) and
# checks the exit: status 0 after the hand-off to the menu program failed (no
# /usr/gp2x here), nothing on standard error, and the folder as it was.
run_and_quit() {
  local program=$1 cpu=$2 dir=$tmp/run-$1-$2
  cp -a "$tmp/unzipped/pixelfx" "$dir"
  (cd "$dir" && exec "$qemu" -cpu "$cpu" -strace -D "$tmp/$program-$cpu.strace" "./$program.gpe" \
     >"$tmp/$program.out" 2>"$tmp/$program.err") &
  local pid=$!
  sleep 3
  kill -0 "$pid" || { echo "$program ended before SIGTERM"; return 1; }
  kill -TERM "$pid"
  wait "$pid"
  local status=$?
  echo "status $status"
  [ "$status" -eq 0 ] || return 1
  [ ! -s "$tmp/$program.err" ] || { cat "$tmp/$program.err"; return 1; }
  # The last calls: the menu's folder and program, both missing, then exit 0
  # (exit: Linux 2.4 has no exit_group).
  tail -3 "$tmp/$program-$cpu.strace" | sed 's/^[0-9]* //' >"$tmp/$program.exit"
  diff "$tmp/$program.exit" - <<'EOF' || return 1
chdir("/usr/gp2x") = -1 errno=2 (No such file or directory)
execve("/usr/gp2x/gp2xmenu",{"/usr/gp2x/gp2xmenu",NULL}) = -1 errno=2 (No such file or directory)
exit(0)
EOF
  diff <(echo "$expected_files") <(ls -A "$dir")
}

# fadefx refuses a picture that is no BMP: it ends at once with the status
# of the dynamic build (255), nothing on standard error, no file made.
refused_picture() {
  local cpu=$1 dir=$tmp/refused-$1 status expected
  cp -a "$tmp/unzipped/pixelfx" "$dir"
  echo "no picture" >"$dir/bad.bmp"
  (cd "$dir" && "$qemu" -L "$sysroot" "$arm/fadefx/fadefx" bad.bmp 2>"$tmp/refused.dynamic.err")
  expected=$?
  (cd "$dir" && exec "$qemu" -cpu "$cpu" -strace -D "$tmp/fadefx-refused-$cpu.strace" ./fadefx.gpe bad.bmp \
     2>"$tmp/refused.err")
  status=$?
  echo "status $status, the dynamic build's $expected"
  [ "$status" -eq 255 ] && [ "$status" -eq "$expected" ] || return 1
  [ ! -s "$tmp/refused.err" ] || { cat "$tmp/refused.err"; return 1; }
  diff <(printf '%s\nbad.bmp\n' "$expected_files" | sort) <(ls -A "$dir" | sort)
}

# The dynamic build's screens at the updates (and driftfx's snapshot after
# SELECT before poll $snapshot_at), dumped by the hook, once per program.
dynamic_frames() {
  local program=$1 dir=$tmp/frames-$1/dynamic at events
  [ -d "$dir" ] && return 0
  mkdir -p "$dir"
  cp "$tmp/unzipped/pixelfx/"*.bmp "$tmp/unzipped/pixelfx/font.mxf" "$dir/"
  at=$(IFS=,; echo "${updates[*]}")
  events="$((${updates[-1]} + 1)):quit"
  [ "$program" = driftfx ] && events="$snapshot_at:jd9;$events"
  (cd "$dir" && FXHOOK_TIME=$seed FXHOOK_DUMP=. FXHOOK_DUMP_AT=$at FXHOOK_EVENTS="$events" \
     exec "$qemu" -L "$sysroot" -E LD_PRELOAD="$arm/tests/libfxhook.so" "$arm/$program/$program")
}

# The screen at each of the updates, from the static program on the core
# through gdb and from the dynamic build through the hook; the two must be
# the same bytes, and so must driftfx's snapshot.
same_frames() {
  local program=$1 cpu=$2 dir=$tmp/frames-$1
  dynamic_frames "$program" || return 1
  local run=$dir/static-$cpu
  mkdir -p "$run"
  cp "$tmp/unzipped/pixelfx/"*.bmp "$tmp/unzipped/pixelfx/font.mxf" "$tmp/unzipped/pixelfx/$program.gpe" "$run/"

  {
    echo "file $static/$program/$program"
    echo "target remote $run/gdb.sock"
    if [ "$program" = driftfx ]; then  # the seed that time() would give
      printf '%s\n' "break *srand" "commands" "silent" "set \$r0 = $seed" "continue" "end"
    fi
    echo "break *SDL_UpdateRect"
    local k previous=0
    for k in "${updates[@]}"; do
      if [ "$program" = driftfx ] && [ "$previous" -lt "$snapshot_at" ] && [ "$k" -gt "$snapshot_at" ]; then
        # SELECT (button 9) pressed: an SDL_JOYBUTTONDOWN event (type 10,
        # joystick 0, button 9, state 1) pushed at update $snapshot_at.
        [ $((snapshot_at - previous)) -gt 1 ] && echo "ignore \$bpnum $((snapshot_at - previous - 1))"
        echo "continue"
        echo "set \$e = (unsigned int*)(\$sp - 256)"
        printf '%s\n' "set \$e[0] = 0x0109000a" "set \$e[1] = 0" "set \$e[2] = 0" "set \$e[3] = 0" "set \$e[4] = 0"
        echo "call (int)SDL_PushEvent(\$e)"
        previous=$snapshot_at
      fi
      [ $((k - previous)) -gt 1 ] && echo "ignore \$bpnum $((k - previous - 1))"
      echo "continue"
      echo "set \$s = (SDL_Surface*)\$r0"
      echo "dump binary memory $run/update$k.raw \$s->pixels ((char*)\$s->pixels)+\$s->pitch*\$s->h"
      previous=$k
    done
    echo "kill"
  } >"$run/dump.gdb"
  (cd "$run" && exec "$qemu" -cpu "$cpu" -strace -D "$tmp/$program-frames-$cpu.strace" -g "$run/gdb.sock" \
     "./$program.gpe" >/dev/null 2>&1) &
  local pid=$!
  for _ in $(seq 50); do [ -S "$run/gdb.sock" ] && break; sleep 0.1; done
  timeout 300 gdb-multiarch -batch -nx -x "$run/dump.gdb" >"$run/gdb.log" 2>&1
  wait "$pid"

  for k in "${updates[@]}"; do
    # The hook's dumps start with a 16-byte header (width, height, depth, pitch).
    tail -c +17 "$dir/dynamic/update$k.raw" | cmp - "$run/update$k.raw" || {
      echo "update $k differs"
      return 1
    }
  done
  if [ "$program" = driftfx ]; then
    cmp "$dir/dynamic/tovi1.bmp" "$run/tovi1.bmp" || { echo "the snapshots differ"; return 1; }
    [ ! -e "$run/tovi2.bmp" ] || { echo "more than one snapshot"; return 1; }
  fi
}

# The system calls of the program's runs, by name and number (musl's numbers,
# from the toolchain's bits/syscall.h); any that Linux 2.4.25 or 2.6.24 lacks
# fails.
syscall_audit() {
  local program=$1 name number list missing=0
  cat "$tmp/$program"-*.strace | sed -n 's/^[0-9]* \([a-z_0-9]*\)(.*/\1/p' | sort -u >"$tmp/$program.calls"
  [ -s "$tmp/$program.calls" ] || { echo "no calls recorded"; return 1; }
  : >"$tmp/$program.numbered"
  while read -r name; do
    # (musl names the calls with 32-bit times name_time32, qemu name.)
    number=$(sed -n "s/^#define __NR_${name}\(_time32\)\{0,1\}[[:space:]]*(*~*\([0-9]*\))*$/\2/p" \
               "$toolchain/include/bits/syscall.h")
    if [ -z "$number" ]; then
      echo "$name: no number known"
      missing=1
      continue
    fi
    echo "$number $name" >>"$tmp/$program.numbered"
    for list in linux-2.4.25-arm-syscalls.txt linux-2.6.24-arm-syscalls.txt; do
      grep -q "^$number " "$kernel/$list" || { echo "$name ($number) is not in $list"; missing=1; }
    done
  done <"$tmp/$program.calls"
  echo "$program calls: $(sort -n "$tmp/$program.numbered" | awk '{printf "%s%s %s", sep, $1, $2; sep = ", "}')" |
    tee "$tmp/$program.list"
  return "$missing"
}

# The static program on a panel stand-in, at update 2 (fadefx's second frame,
# driftfx's first): its own screen at SDL_UpdateRect and then the panel at
# the layer's SDL_UpdateRects (not SDL's own call inside SDL_UpdateRect,
# which is on the program's surface).
panel_frames() {  # program, panel WxHxDEPTH, core
  local program=$1 panel=$2 cpu=$3 dir=$tmp/panel-$1-$2
  dynamic_frames "$program" || return 1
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
  (cd "$dir" && FX_PANEL=$panel exec "$qemu" -cpu "$cpu" -g "$dir/gdb.sock" "./$program.gpe" >/dev/null 2>&1) &
  local pid=$!
  for _ in $(seq 50); do [ -S "$dir/gdb.sock" ] && break; sleep 0.1; done
  timeout 300 gdb-multiarch -batch -nx -x "$dir/dump.gdb" >"$dir/gdb.log" 2>&1
  wait "$pid"
  grep -q "= $((pw * 100000 + ph * 100 + depth))\$" "$dir/gdb.log" || { echo "the panel is not $panel"; return 1; }
  cmp "$dir/screen.raw" <(tail -c +17 "$tmp/frames-$program/dynamic/update2.raw") || return 1
  local w=480 h=272
  [ "$program" = fadefx ] || { w=320 h=240; }
  same_panel "$w" "$h" "$pw" "$ph" "$depth" "$dir/screen.raw" "$dir/panel.raw"
}

for program in fadefx driftfx; do
  check "$program.gpe is statically linked, the program as built less its symbols" static_program "$program"
  for cpu in "${cpus[@]}"; do
    check "$program.gpe runs under qemu-arm -cpu $cpu without a library root; SIGTERM ends it with status 0 after the failed hand-off, leaving no files" run_and_quit "$program" "$cpu"
    extra=
    [ "$program" = driftfx ] && extra=", and saves the same snapshot after SELECT"
    check "$program.gpe on $cpu draws the same screens as the dynamic ARM build at updates ${updates[*]}$extra" same_frames "$program" "$cpu"
  done
done
check "fadefx.gpe on a 320x240 16-bit panel (GP2X, ti925t): its screen shrunk to 320x181, centred" \
  panel_frames fadefx 320x240x16 ti925t
check "fadefx.gpe on a 320x240 24-bit panel (Caanoo, arm926): its screen shrunk and converted" \
  panel_frames fadefx 320x240x24 arm926
check "driftfx.gpe on a 320x240 24-bit panel (Caanoo, arm926): its screen converted" \
  panel_frames driftfx 320x240x24 arm926
for cpu in "${cpus[@]}"; do
  check "fadefx.gpe on $cpu refuses a picture that is no BMP as the dynamic build does" refused_picture "$cpu"
done
for program in fadefx driftfx; do
  check "$program.gpe makes only system calls that Linux 2.4.25 and 2.6.24 have" syscall_audit "$program"
  [ ! -s "$tmp/$program.list" ] || sed 's/^/    /' "$tmp/$program.list"
done
# The C library offers one thread: a second fails with an error (ENOSYS, 38)
# and the program goes on.
threads() {
  for cpu in "${cpus[@]}"; do
    diff <(printf 'pthread_create: 38\nalive\n') <("$qemu" -cpu "$cpu" "$static/tests/bundle/threads") || return 1
  done
}
check "pthread_create in the bundle's C library fails with ENOSYS, on both cores" threads
scan() {
  bash "$here/arm_scan.sh" "$static/fadefx/fadefx" "$static/driftfx/driftfx"
}
check "no instruction newer than ARMv4T, no svc 0, no user helpers in the programs" scan
sed 's/^/    /' "$tmp/check.log"

echo "bundle: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
