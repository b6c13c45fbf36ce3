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
. "$(dirname "$0")/guards.sh"
. "$(dirname "$0")/panel.sh"

# The zip is unpacked as the card's root: the programs' folder is
# game/pixelfx/, beside the launcher's .ini files in game/.
card=$tmp/unzipped
folder=$card/game/pixelfx
expected_files="README.txt
driftfx-icon.png
driftfx-title.png
driftfx.gpe
driftfx.png
fadefx-icon.png
fadefx-title.png
fadefx.gpe
fadefx.png
font.mxf
img1.bmp
img2.bmp
img3.bmp
img4.bmp
quenbrel.bmp"

contents() {
  unzip -q "$zip" -d "$card" &&
    diff <(printf 'game\n') <(ls -A "$card") &&
    diff <(printf 'driftfx.ini\nfadefx.ini\npixelfx\n') <(ls -A "$card/game") &&
    diff <(echo "$expected_files") <(ls -A "$folder")
}
check "the zip holds game/pixelfx/ with both programs, their menu pictures, pictures, font and README.txt, and game/*.ini" contents

# A PNG's size as "WIDTHxHEIGHT", from its header (the signature, then the
# IHDR chunk: width and height as 32-bit big-endian numbers).
png_size() {
  [ "$(od -An -tx1 -N8 "$1" | tr -d ' \n')" = 89504e470d0a1a0a ] || { echo "not a PNG"; return; }
  od -An -v -tu1 -j16 -N8 "$1" | tr -s ' \n' ' ' |
    awk '{ printf "%dx%d\n", (($1 * 256 + $2) * 256 + $3) * 256 + $4, (($5 * 256 + $6) * 256 + $7) * 256 + $8 }'
}

# The Wiz and Caanoo launcher: every .ini in game/ is [info] and then
# key="value" lines with a name, and a path, an icon and a title relative to
# game/ ("/folder/file"), each a file inside the card: the program, a
# 26 x 26 and a 305 x 57 PNG.
launcher_entries() {
  local ini key value file bad count=0
  local game
  game=$(realpath "$card/game")
  for ini in "$card"/game/*.ini; do
    count=$((count + 1))
    [ "$(grep -v '^[[:space:]]*$' "$ini" | head -1)" = "[info]" ] || { echo "$ini: no [info] first"; return 1; }
    bad=$(grep -v '^[[:space:]]*$' "$ini" | tail -n +2 | grep -v '^[a-z]*="[^"]*"$')
    [ -z "$bad" ] || { echo "$ini: not key=\"value\": $bad"; return 1; }
    for key in name path icon title; do
      value=$(sed -n "s/^$key=\"\(.*\)\"$/\1/p" "$ini")
      [ -n "$value" ] || { echo "$ini: no $key"; return 1; }
      [ "$key" != name ] || continue
      case $value in /*) ;; *) echo "$ini: $key $value is not relative to game/"; return 1 ;; esac
      file=$(realpath -m "$game$value")
      [ -f "$file" ] && [ "${file#"$game"/}" != "$file" ] || { echo "$ini: $key $value: no file inside game/"; return 1; }
      case $key in
        path) [ "${value%.gpe}" != "$value" ] || { echo "$ini: path $value is no .gpe"; return 1; } ;;
        icon) [ "$(png_size "$file")" = 26x26 ] || { echo "$ini: icon $(png_size "$file")"; return 1; } ;;
        title) [ "$(png_size "$file")" = 305x57 ] || { echo "$ini: title $(png_size "$file")"; return 1; } ;;
      esac
    done
  done
  [ "$count" -eq 2 ] || { echo "$count .ini files"; return 1; }
}
check "the Wiz/Caanoo launcher's game/*.ini: [info], a name, and a path, a 26x26 icon and a 305x57 title inside the card" \
  launcher_entries

# The GP2X F100/F200 menu: from game/ it browses folders and lists files
# ending in .gpe or .gpu (any case); a PNG of the same name beside one is its
# icon, of which it draws the top-left 20 x 15.
menu_entries() {
  local found program icon
  found=$(cd "$card/game" && find . -type f -iregex '.*\.gp[eu]' | sort)
  [ "$found" = "$(printf './pixelfx/driftfx.gpe\n./pixelfx/fadefx.gpe')" ] || { echo "found: $found"; return 1; }
  for program in $found; do
    icon=$(find "$card/game/$(dirname "$program")" -maxdepth 1 -iname "$(basename "${program%.*}").png" | head -1)
    [ -n "$icon" ] && [ "$(png_size "$icon")" = 32x32 ] || { echo "$program: no 32x32 icon"; return 1; }
  done
}
check "the F100/F200 menu finds both programs in game/ (.gpe/.gpu, any case), each with a 32x32 PNG of its name" \
  menu_entries

# No program interpreter and no dynamic section; the loadable bytes are those
# of the program as built (the .gpe has only lost its symbols).
static_program() {
  local gpe=$folder/$1.gpe
  ! arm-linux-gnueabi-readelf -l "$gpe" | grep -E 'INTERP|DYNAMIC' &&
    arm-linux-gnueabi-objcopy -O binary "$gpe" "$tmp/$1.gpe.bin" &&
    arm-linux-gnueabi-objcopy -O binary "$static/$1/$1" "$tmp/$1.built.bin" &&
    cmp "$tmp/$1.gpe.bin" "$tmp/$1.built.bin"
}

# The end of a run in qemu's system-call log: the menu's folder, and last the
# menu's program (both missing here) and the exit with the code given as
# qemu prints it (0, or -1 for 255; exit: Linux 2.4 has no exit_group). SDL
# may be shut down between the two.
ends_in_hand_off() {  # log, exit code
  local calls
  calls=$(tr -d '\0' <"$1" | sed 's/^[0-9]* //')
  diff <(tail -2 <<<"$calls") - <<EOF || return 1
execve("/usr/gp2x/gp2xmenu",{"/usr/gp2x/gp2xmenu",NULL}) = -1 errno=2 (No such file or directory)
exit($2)
EOF
  grep -q '^chdir("/usr/gp2x") = -1 errno=2 ' <<<"$calls" || { echo "no chdir(\"/usr/gp2x\")"; return 1; }
}

# Runs the program on the core in a fresh copy of the unpacked folder for a
# few seconds, ends it with SIGTERM (SDL turns it into a quit request) and
# checks the exit: status 0 after the hand-off to the menu program failed (no
# /usr/gp2x here), nothing on standard error, and the folder as it was.
run_and_quit() {
  local program=$1 cpu=$2 dir=$tmp/run-$1-$2
  cp -a "$folder" "$dir"
  (cd "$dir" && exec timeout -k 10 120 "$qemu" -cpu "$cpu" -strace -D "$tmp/$program-$cpu.strace" "./$program.gpe" \
     >"$tmp/$program.out" 2>"$tmp/$program.err") &
  local pid=$!
  sleep 3
  kill -0 "$pid" || { echo "$program ended before SIGTERM"; return 1; }
  kill -TERM "$pid"
  finish "$pid" "$program.gpe under qemu-arm -cpu $cpu after SIGTERM" 120
  local status=$?
  echo "status $status"
  [ "$status" -eq 0 ] || return 1
  [ ! -s "$tmp/$program.err" ] || { cat "$tmp/$program.err"; return 1; }
  ends_in_hand_off "$tmp/$program-$cpu.strace" 0 || return 1
  diff <(echo "$expected_files") <(ls -A "$dir")
}

# A failed start: the layer writes why on standard error and shows it on the
# display, until a button or for 5 seconds, then hands off to the menu; with
# no menu here the status stays 255, the programs' own. In the log the
# reason's line (writev to 2) comes first, then the wait's 20 ms pauses
# (nanosleep), then the hand-off; gives the pauses' count in $pauses.
failed_start() {  # status, log, standard error, the reason's line expected there (an extended regular expression)
  local status=$1 log=$2 err=$3 reason=$4
  echo "status $status"
  [ "$status" -eq 255 ] || return 1
  [ "$(wc -l <"$err")" -eq 1 ] && grep -qxE "$reason" "$err" || { echo "not the reason: $(cat "$err")"; return 1; }
  ends_in_hand_off "$log" -1 || return 1
  local calls
  calls=$(tr -d '\0' <"$log" | sed 's/^[0-9]* //' | sed -n '/^writev(2,/,$p')
  [ -n "$calls" ] || { echo "no reason written before the hand-off"; return 1; }
  pauses=$(grep -c '^nanosleep(.*,20000000) = 0$' <<<"$calls")
  echo "$pauses pauses of 20 ms after the reason"
}

# A button's /dev/GPIO record: the mask, 4 bytes, low byte first.
gpio_mask() {
  local i
  for i in 0 1 2 3; do printf "\\x$(printf %02x $((($1 >> (8 * i)) & 255)))"; done
}

# A 16-bit display (RGB565) that shows a failed start's reason: black, the
# title in red (255, 64, 64), the reason in white, the way back in grey
# (160, 160, 160), each some text's worth, and nothing else.
shows_reason() {  # the display's pixels
  od -An -v -tx2 -w2 "$1" | sort | uniq -c | awk '
    { count[$2] = $1 }
    END {
      for (c in count) if (c != "0000" && c != "fa08" && c != "ffff" && c != "a514") { print "colour " c; bad = 1 }
      if (count["fa08"] < 100 || count["ffff"] < 100 || count["a514"] < 100) { print "text missing"; bad = 1 }
      exit bad
    }'
}

# fadefx refuses a picture that is no BMP with the status of the dynamic
# build (255), leaving no file; on ti925t the picture named as its argument,
# on arm926 its default, quenbrel.bmp. The reason shows until a button: the
# GPIO stand-in, a FIFO, gets A pressed and let go every 0.1 s once the
# reason is out, and the wait must end long before its 5 s.
refused_picture() {
  local cpu=$1 dir=$tmp/refused-$1 status expected arguments=() listing=$expected_files picture=quenbrel.bmp
  cp -a "$folder" "$dir"
  if [ "$cpu" = ti925t ]; then
    picture=bad.bmp arguments=(bad.bmp) listing=$(printf '%s\nbad.bmp\n' "$expected_files" | sort)
  fi
  echo "no picture" >"$dir/$picture"
  (cd "$dir" && exec timeout -k 10 120 "$qemu" -L "$sysroot" "$arm/fadefx/fadefx" "${arguments[@]}" \
     2>"$tmp/refused.dynamic.err")
  hung $? "the dynamic build's fadefx under qemu-arm" 120
  expected=$?
  local gpio=$tmp/gpio-$cpu keep
  mkfifo "$gpio"
  exec {keep}<>"$gpio"
  (cd "$dir" && FX_GP2X_GPIO=$gpio exec timeout -k 10 120 "$qemu" -cpu "$cpu" -strace -D "$tmp/fadefx-refused-$cpu.strace" \
     ./fadefx.gpe "${arguments[@]}" 2>"$tmp/refused.err") &
  local pid=$!
  while kill -0 "$pid" 2>/dev/null; do
    [ ! -s "$tmp/refused.err" ] || { gpio_mask $((1 << 12)); gpio_mask 0; } >&"$keep"
    sleep 0.1
  done
  finish "$pid" "fadefx.gpe under qemu-arm -cpu $cpu" 120
  status=$?
  exec {keep}>&-
  echo "the dynamic build's status $expected"
  [ "$expected" -eq 255 ] || return 1
  failed_start "$status" "$tmp/fadefx-refused-$cpu.strace" "$tmp/refused.err" \
    "fadefx\.gpe could not start: $picture: not a BMP picture that can be shown" || return 1
  [ "$pauses" -lt 100 ] || { echo "the button did not end the wait"; return 1; }
  diff <(echo "$listing") <(ls -A "$dir" | sort)
}

# driftfx without img3.bmp: the reason on the display, read through gdb at
# the layer's update of the whole display (width 0); then the full wait
# with no button (some 250 pauses of 20 ms).
missing_picture() {
  local cpu=ti925t dir=$tmp/missing
  cp -a "$folder" "$dir"
  rm "$dir/img3.bmp"
  {
    echo "file $static/driftfx/driftfx"
    echo "target remote $dir/gdb.sock"
    echo "break *SDL_UpdateRect if \$r3 == 0"
    echo "continue"
    echo "set \$s = (SDL_Surface*)\$r0"
    echo "dump binary memory $dir/message.raw \$s->pixels ((char*)\$s->pixels)+\$s->pitch*\$s->h"
    echo "print \$s->w * 100000 + \$s->h * 100 + \$s->format->BitsPerPixel"
    echo "delete"
    echo "continue"
  } >"$dir/dump.gdb"
  start() {
    cd "$dir" && exec timeout -k 10 300 "$qemu" -cpu "$cpu" -strace -D "$tmp/driftfx-missing-$cpu.strace" -g "$dir/gdb.sock" \
      ./driftfx.gpe 2>"$tmp/missing.err"
  }
  with_gdb "$dir/gdb.sock" "$dir/dump.gdb" "$dir/gdb.log" start
  failed_start $? "$tmp/driftfx-missing-$cpu.strace" "$tmp/missing.err" \
    "driftfx\.gpe could not start: img3\.bmp: No such file or directory" || return 1
  [ "$pauses" -ge 100 ] || { echo "the wait ended early"; return 1; }
  grep -q "= 32024016\$" "$dir/gdb.log" || { echo "the display is not 320x240x16"; cat "$dir/gdb.log"; return 1; }
  shows_reason "$dir/message.raw"
}

# SDL cannot open the display (no frame buffer: SDL_FBDEV names none): the
# reason only on standard error, no wait, the hand-off, status 255.
no_display() {
  local program=$1 dir=$tmp/no-display-$1
  cp -a "$folder" "$dir"
  (cd "$dir" && SDL_VIDEODRIVER=fbcon SDL_FBDEV=$dir/no-frame-buffer exec timeout -k 10 120 "$qemu" -cpu ti925t \
     -strace -D "$tmp/$program-no-display.strace" "./$program.gpe" 2>"$tmp/no-display.err")
  hung $? "$program.gpe under qemu-arm without a frame buffer" 120
  failed_start $? "$tmp/$program-no-display.strace" "$tmp/no-display.err" \
    "$program\.gpe could not start: SDL did not start: .+" || return 1
  [ "$pauses" -eq 0 ] || { echo "a wait with no display"; return 1; }
}

# SDL's frame-buffer driver, as on a device: the frame buffer a file that
# SDL_FBDEV names, the console's terminals files under the run's dev/, and
# gdb (fake_console.py) giving the results of their ioctls that a GP2X's
# kernel gives (a free virtual terminal 2, the keyboard in Unicode mode, 3).
# driftfx on ti925t, ended by SIGTERM once it draws, or (failed) without
# img3.bmp, its reason copied from the frame buffer and a button pressed in
# the reason's wait. Before the hand-off the keyboard's terminal is back in
# text mode (KDSETMODE 0) and the keyboard mode it had (KDSKBMODE 3), with
# its settings (TCSETSF), and both it and the frame buffer are closed; every
# device file was opened close-on-exec (O_CLOEXEC, and FD_CLOEXEC by fcntl
# for Linux 2.4, which ignores the flag).
console_restored() {  # normal | failed
  local how=$1 dir=$tmp/console-$1 log=$tmp/driftfx-console-$1.strace dump=
  cp -a "$folder" "$dir"
  mkdir -p "$dir/dev"
  : >"$dir/dev/tty0"
  : >"$dir/dev/tty2"
  : >"$dir/dev/tty"
  head -c $((320 * 240 * 2)) /dev/zero >"$dir/fb0"
  if [ "$how" = failed ]; then
    rm "$dir/img3.bmp"
    dump=$dir/message.raw
  fi
  (cd "$dir" && SDL_VIDEODRIVER=fbcon SDL_FBDEV=$dir/fb0 exec timeout -k 10 300 "$qemu" -cpu ti925t -strace -D "$log" \
     -g "$dir/gdb.sock" ./driftfx.gpe 2>"$dir/err") &
  local pid=$!
  for _ in $(seq 50); do [ -S "$dir/gdb.sock" ] && break; sleep 0.1; done
  FAKE_PROGRAM=$static/driftfx/driftfx FAKE_SOCKET=$dir/gdb.sock FAKE_DEVICES=$dir FAKE_FRAME_BUFFER=$dir/fb0 \
    FAKE_DUMP=$dump timeout -k 10 300 gdb-multiarch -batch -nx -x "$here/fake_console.py" >"$dir/gdb.log" 2>&1 &
  local debugger=$!
  if [ "$how" = normal ]; then
    # SIGTERM once driftfx draws (its loading message), a second later.
    for _ in $(seq 600); do
      [ -z "$(tr -d '\0' <"$dir/fb0" | head -c 1)" ] || break
      sleep 0.1
    done
    sleep 1
    kill -0 "$pid" || { echo "driftfx ended before SIGTERM"; cat "$dir/err" "$dir/gdb.log"; return 1; }
    kill -TERM "$pid"
  fi
  finish "$pid" "driftfx.gpe under qemu-arm on the stand-in console" 300
  local status=$?
  finish "$debugger" "gdb-multiarch (fake_console.py)" 300
  ! timed_out $? || return 1
  echo "status $status"
  if [ "$how" = normal ]; then
    [ "$status" -eq 0 ] && ends_in_hand_off "$log" 0 || return 1
  else
    [ "$status" -eq 255 ] && ends_in_hand_off "$log" -1 || return 1
    grep -qx "driftfx.gpe could not start: img3.bmp: No such file or directory" "$dir/err" || return 1
    shows_reason "$dir/message.raw" || return 1
  fi
  # qemu's log of the run, the key maps' 65,536 KDGKBENT calls left out.
  grep -a '^[0-9]* ' "$log" | grep -av ',KDGKBENT,' | sed 's/^[0-9]* //' >"$dir/calls"
  awk -v dir="$dir" '
    function fail(why) { print why; bad = 1 }
    # Every device file opened close-on-exec, FD_CLOEXEC set on each one open.
    /^open\("/ && index($0, "\"" dir "/") {
      if ($0 !~ /O_CLOEXEC/) fail("not close-on-exec: " $0)
      if ($0 ~ / = [0-9]+$/) { fd = $NF; getline; if ($0 != "fcntl64(" fd ",F_SETFD,1) = 0") fail("no FD_CLOEXEC on " fd) }
    }
    /^mmap2\(.*,MAP_SHARED,/ { split($0, a, ","); frame_buffer = a[5] }
    /^ioctl\([0-9]+,KDSETMODE,1\)/ { split($0, a, /[(,]/); keyboard = a[2]; graphics = 1 }
    /^ioctl\([0-9]+,KDSKBMODE,2\)/ { raw = 1 }
    /^chdir\("\/usr\/gp2x"\)/ { leaving = 1; step = 0 }
    leaving && step == 0 && $0 ~ "^ioctl\\(" keyboard ",KDSETMODE,0\\)" { step = 1 }
    leaving && step == 1 && $0 ~ "^ioctl\\(" keyboard ",KDSKBMODE,3\\)" { step = 2 }
    leaving && step == 2 && $0 ~ "^ioctl\\(" keyboard ",TCSETSF," { step = 3 }
    leaving && step == 3 && $0 ~ "^close\\(" keyboard "\\)" { step = 4 }
    leaving && $0 ~ "^close\\(" frame_buffer "\\)" { closed = 1 }
    /^execve\(/ { if (!leaving || step != 4 || !closed) fail("the console is not given back before the hand-off (" step ")") }
    END {
      if (!graphics || !raw || keyboard == "" || frame_buffer == "") fail("SDL did not take the console")
      exit bad
    }' "$dir/calls"
}

# The dynamic build's screens at the updates (and driftfx's snapshot after
# SELECT before poll $snapshot_at), dumped by the hook, once per program.
dynamic_frames() {
  local program=$1 dir=$tmp/frames-$1/dynamic at events
  [ -d "$dir" ] && return 0
  mkdir -p "$dir"
  cp "$folder/"*.bmp "$folder/font.mxf" "$dir/"
  at=$(IFS=,; echo "${updates[*]}")
  events="$((${updates[-1]} + 1)):quit"
  [ "$program" = driftfx ] && events="$snapshot_at:jd9;$events"
  (cd "$dir" && FXHOOK_TIME=$seed FXHOOK_DUMP=. FXHOOK_DUMP_AT=$at FXHOOK_EVENTS="$events" \
     exec timeout -k 10 300 "$qemu" -L "$sysroot" -E LD_PRELOAD="$arm/tests/libfxhook.so" "$arm/$program/$program")
  hung $? "the dynamic build's $program under qemu-arm" 300
}

# The screen at each of the updates, from the static program on the core
# through gdb and from the dynamic build through the hook; the two must be
# the same bytes, and so must driftfx's snapshot.
same_frames() {
  local program=$1 cpu=$2 dir=$tmp/frames-$1
  dynamic_frames "$program" || return 1
  local run=$dir/static-$cpu
  mkdir -p "$run"
  cp "$folder/"*.bmp "$folder/font.mxf" "$folder/$program.gpe" "$run/"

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
  # ti925t runs as the F100/F200's Linux 2.4.25 (what uname reports).
  local release=()
  [ "$cpu" != ti925t ] || release=(-r 2.4.25)
  (cd "$run" && exec timeout -k 10 300 "$qemu" -cpu "$cpu" "${release[@]}" -strace -D "$tmp/$program-frames-$cpu.strace" \
     -g "$run/gdb.sock" "./$program.gpe" >/dev/null 2>&1) &
  local pid=$!
  for _ in $(seq 50); do [ -S "$run/gdb.sock" ] && break; sleep 0.1; done
  limit 300 "gdb-multiarch ($run/dump.gdb)" gdb-multiarch -batch -nx -x "$run/dump.gdb" >"$run/gdb.log" 2>&1
  ! timed_out $? || { tail -n 1 "$run/gdb.log"; return 1; }
  finish "$pid" "$program.gpe under qemu-arm -cpu $cpu" 300
  ! timed_out $? || return 1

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

# driftfx's snapshot in same_frames: its name and the temporary file's
# removal reach the disk before the flash's 5 ms pause: link, unlink of the
# temporary, the folder opened (close-on-exec) and fsynced, and on Linux 2.4
# (ti925t runs as 2.4.25) sync() after it; the pause after that.
snapshot_synced() {
  local cpu=$1 calls expected='link unlink open fcntl64 fsync close nanosleep'
  [ "$cpu" != ti925t ] || expected='link unlink open fcntl64 fsync fstat64 sync close nanosleep'
  calls=$(sed 's/^[0-9]* //' "$tmp/driftfx-frames-$cpu.strace" | sed -n '/^link(/,/^nanosleep(/p' |
            grep -E '^(link|unlink|open|fcntl64|fsync|fstat64|sync|close|nanosleep)\(' | sed 's/(.*//' | paste -sd ' ')
  echo "$calls"
  [ "$calls" = "$expected" ] || return 1
  grep -q '^[0-9]* open(".",O_RDONLY|O_DIRECTORY|O_LARGEFILE|O_CLOEXEC) = ' "$tmp/driftfx-frames-$cpu.strace"
}

# The system calls of the program's runs, by name and number (musl's numbers,
# from the toolchain's bits/syscall.h); any that Linux 2.4.25 or 2.6.24 lacks
# fails (guards.sh).
program_calls() {  # program
  syscall_audit "$toolchain/include/bits/syscall.h" "$kernel"/linux-2.{4.25,6.24}-arm-syscalls.txt \
    -- "$tmp/$1"-*.strace | tee "$tmp/$1.list"
  return "${PIPESTATUS[0]}"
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
  cp "$folder/"*.bmp "$folder/font.mxf" "$folder/$program.gpe" "$dir/"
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
  (cd "$dir" && FX_PANEL=$panel exec timeout -k 10 300 "$qemu" -cpu "$cpu" -g "$dir/gdb.sock" "./$program.gpe" >/dev/null 2>&1) &
  local pid=$!
  for _ in $(seq 50); do [ -S "$dir/gdb.sock" ] && break; sleep 0.1; done
  limit 300 "gdb-multiarch ($dir/dump.gdb)" gdb-multiarch -batch -nx -x "$dir/dump.gdb" >"$dir/gdb.log" 2>&1
  ! timed_out $? || { tail -n 1 "$dir/gdb.log"; return 1; }
  finish "$pid" "$program.gpe under qemu-arm -cpu $cpu on the $panel panel" 300
  ! timed_out $? || return 1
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
for cpu in "${cpus[@]}"; do
  check "driftfx.gpe on $cpu syncs the snapshot's folder before the flash (and on Linux 2.4 calls sync())" \
    snapshot_synced "$cpu"
done
check "fadefx.gpe on a 320x240 16-bit panel (GP2X, ti925t): its screen shrunk to 320x181, centred" \
  panel_frames fadefx 320x240x16 ti925t
check "fadefx.gpe on a 320x240 24-bit panel (Caanoo, arm926): its screen shrunk and converted" \
  panel_frames fadefx 320x240x24 arm926
check "driftfx.gpe on a 320x240 24-bit panel (Caanoo, arm926): its screen converted" \
  panel_frames driftfx 320x240x24 arm926
for cpu in "${cpus[@]}"; do
  check "fadefx.gpe on $cpu refuses a picture that is no BMP as the dynamic build does, shows why until a button, then hands off" \
    refused_picture "$cpu"
done
check "driftfx.gpe on ti925t without img3.bmp shows why on its display for 5 s, then hands off; status 255" \
  missing_picture
for program in fadefx driftfx; do
  check "$program.gpe on ti925t without a frame buffer says why on standard error and hands off; status 255" \
    no_display "$program"
done
check "driftfx.gpe on a stand-in frame buffer and console (ti925t): SDL takes the console; at the hand-off it is given back, every device closed on exec" \
  console_restored normal
check "driftfx.gpe on the stand-in frame buffer without img3.bmp: the reason on the frame buffer until a button, the console given back, status 255" \
  console_restored failed
for program in fadefx driftfx; do
  check "$program.gpe makes only system calls that Linux 2.4.25 and 2.6.24 have" program_calls "$program"
  [ ! -s "$tmp/$program.list" ] || sed -n "s/^calls: /    $program calls: /p" "$tmp/$program.list"
done
# The C library offers one thread: a second fails with an error (ENOSYS, 38)
# and the program goes on.
threads() {
  for cpu in "${cpus[@]}"; do
    diff <(printf 'pthread_create: 38\nalive\n') <(limit 60 "threads under qemu-arm -cpu $cpu" "$qemu" -cpu "$cpu" "$static/tests/bundle/threads") || return 1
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
