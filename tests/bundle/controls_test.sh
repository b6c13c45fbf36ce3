#!/usr/bin/env bash
# Tests the bundle's controls: the handheld's joystick driver in the
# bundle's SDL (handheld/sdl/SDL_sysjoystick.c), driven through stand-ins for
# its devices that FX_GP2X_GPIO and FX_GP2X_INPUT name:
#   controls_test.sh ZIP STATIC_BUILD ARM_BUILD SYSROOT
# (as tests/bundle/bundle_test.sh; STATIC_BUILD also holds joystick_events).
#
# - /dev/GPIO: a file of 4-byte button masks (little-endian, bit n for button
#   n), one taken at each update as the device gives one at each read.
# - The Caanoo's "pollux-analog" input device: a file of the kernel's 32-bit
#   ARM input events (two 32-bit time words, u16 type, u16 code, s32 value).
#
# joystick_events shows every button and the stick arriving as the GP2X's
# numbers; then both programs run under qemu-arm, on the core of each device
# that has the stand-in's kind (/dev/GPIO: ti925t as the F100/F200's ARM920T
# and arm926 as the Wiz's; input events: arm926 as the Caanoo's): driftfx steered by B, X and A with a snapshot (SELECT) after each and
# ended by START must save the snapshots that the dynamic ARM build saves
# for the same presses at the same frames (and not those of a run without
# the colour presses), and fadefx ends at a button press.
#
# The programs' SDL_JoystickEventState(SDL_ENABLE) pumps SDL's events and
# drops what it finds, reading the open joystick's device: there the
# stand-ins are still empty. They are filled, through qemu's debugger stub,
# when the program has gone past it (at driftfx's srand, at fadefx's first
# SDL_RWFromFile), so that the first poll of the loop takes the first record.
#
# Prints one line per check and "controls: N passed, M failed".
set -uo pipefail
zip=$(realpath "$1") static=$(realpath "$2") arm=$(realpath "$3") sysroot=$(realpath "$4")
export SDL_VIDEODRIVER=dummy
unset QEMU_LD_PREFIX LD_LIBRARY_PATH FX_GP2X_GPIO FX_GP2X_INPUT FX_PANEL
qemu=$(command -v qemu-arm || command -v qemu-arm-static)
cpu=(-cpu arm926)  # joystick_events; the programs take theirs per run
seed=4711

tmp=$(mktemp -d)
trap '[ -n "${KEEP:-}" ] || rm -rf "$tmp"' EXIT
. "$(dirname "$0")/check.sh"
. "$(dirname "$0")/guards.sh"
unzip -q "$zip" -d "$tmp/unzipped"
folder=$tmp/unzipped/game/pixelfx

# --- The stand-ins' records --------------------------------------------------
le() {  # value, bytes: the value's bytes, low first (two's complement)
  local value=$1 bytes=$2 i
  for ((i = 0; i < bytes; i++)); do
    printf "\\x$(printf %02x $(((value >> (8 * i)) & 255)))"
  done
}
mask() { le "$1" 4; }                                         # a /dev/GPIO read
event() { le 0 4; le 0 4; le "$1" 2; le "$2" 2; le "$3" 4; }  # type, code, value
key() { event 1 "$1" "$2"; event 0 0 0; }                     # a key and its sync
stick() { event 3 0 "$1"; event 3 1 "$2"; event 0 0 0; }      # x, y, sync

# The Caanoo's key codes.
A=0x120 X=0x121 B=0x122 Y=0x123 L=0x124 R=0x125 HOME=0x126 HOLD=0x127 I=0x128 II=0x129 CLICK=0x12a

joystick_events() {  # updates; the environment names the stand-ins
  limit 120 "joystick_events under qemu-arm" "$qemu" "${cpu[@]}" "$static/tests/bundle/joystick_events" "$1"
}

# --- The driver through joystick_events ----------------------------------------
no_device() {
  local expected
  expected=$'joysticks 1\nbuttons 19 axes 0 hats 0 balls 0'
  diff <(echo "$expected") <(joystick_events 3) &&
    diff <(echo "$expected") <(FX_GP2X_GPIO=$tmp/missing joystick_events 3) &&
    diff <(echo "$expected") <(FX_GP2X_INPUT=$tmp/missing joystick_events 3)
}
check "no controls device: joystick 0 with 19 buttons, no axes, hats or balls, and no presses" no_device

gpio_buttons() {
  local n expected="joysticks 1
buttons 19 axes 0 hats 0 balls 0"
  {
    mask 0  # the open's read: nothing held
    for n in $(seq 0 18); do mask $((1 << n)); mask 0; done
    mask $(((1 << 12) | (1 << 13)))  # A and B together
    mask $((1 << 13))                # A let go
    mask $(((1 << 19) | (1 << 20) | (1 << 31)))  # no buttons of the GP2X's: B let go
    mask 0
    printf '\x01\x00'               # a short read at the end
  } >"$tmp/gpio"
  for n in $(seq 0 18); do
    expected+=$'\n'"$((2 * n + 1)) down $n"$'\n'"$((2 * n + 2)) up $n"
  done
  expected+=$'\n39 down 12\n39 down 13\n40 up 12\n41 up 13'
  diff <(echo "$expected") <(FX_GP2X_GPIO=$tmp/gpio joystick_events 45)
}
check "/dev/GPIO: each mask bit 0 to 18 is that button, pressed and released; higher bits and a short read are nothing" gpio_buttons

caanoo_buttons() {
  {
    key $A 1; key $A 0; key $B 1; key $B 0; key $X 1; key $X 0; key $Y 1; key $Y 0
    key $L 1; key $L 0; key $R 1; key $R 0; key $I 1; key $I 0; key $CLICK 1; key $CLICK 0
    key $HOME 1; key $II 1; key $HOME 0; key $II 0    # both START: one press
    key $HOLD 1; key $HOLD 0; key 0x130 1; key 0x130 0  # the lock, another key
    key $A 1; key $A 2; key $A 0                       # a repeat is no new press
    event 4 4 7; event 0 0 0                           # not a key
    stick 0 128; stick 0 0; stick 128 0; stick 255 0; stick 255 128; stick 255 255
    stick 128 255; stick 0 255; stick 128 128
    key $A 1; printf '\x01\x00\x00'                   # A held, a short read; the end at update 2
  } >"$tmp/input"
  diff - <(FX_GP2X_INPUT=$tmp/input joystick_events 3) <<'EOF2'
joysticks 1
buttons 19 axes 0 hats 0 balls 0
1 down 12
1 up 12
1 down 13
1 up 13
1 down 14
1 up 14
1 down 15
1 up 15
1 down 10
1 up 10
1 down 11
1 up 11
1 down 9
1 up 9
1 down 18
1 up 18
1 down 8
1 up 8
1 down 12
1 up 12
1 down 2
1 down 1
1 up 2
1 down 0
1 up 1
1 up 0
1 down 7
1 down 6
1 up 7
1 down 5
1 up 6
1 down 4
1 up 5
1 down 3
1 up 4
1 up 3
1 down 12
2 up 12
EOF2
}
check "Caanoo input events: A B X Y L R I HOME/II stick-click and the stick's eight directions as GP2X buttons; the end lets go" caanoo_buttons

# Buttons held when the joystick opens raise nothing until let go and
# pressed again; a device that ends lets go of those it reported held.
# /dev/GPIO: the open reads B held; B still held, let go, pressed again, A
# too, then the end.
gpio_held() {
  { mask $((1 << 13)); mask $((1 << 13)); mask 0; mask $((1 << 13)); mask $(((1 << 13) | (1 << 12))); } >"$tmp/held"
  diff - <(FX_GP2X_GPIO=$tmp/held joystick_events 6) <<'EOF2'
joysticks 1
buttons 19 axes 0 hats 0 balls 0
3 down 13
4 down 12
5 up 12
5 up 13
EOF2
}
check "/dev/GPIO: a button held at the open is no press until let go and pressed again; the end lets go" gpio_held

# The Caanoo: the open asks the device for the keys held (EVIOCGKEY) and the
# stick's position (EVIOCGABS); a stand-in file cannot answer, so gdb
# answers at musl's ioctl in its place: A held, the stick to the left. Then
# A let go and the stick back to the middle (no events), A and left again,
# and the end.
input_held() {
  local dir=$tmp/input-held
  mkdir -p "$dir"
  { key $A 0; stick 128 128; key $A 1; stick 0 128; } >"$dir/input"
  {
    echo "file $static/tests/bundle/joystick_events"
    echo "target remote $dir/gdb.sock"
    # EVIOCGKEY(64): bit 0x120 (A) is bit 0 of byte 36.
    printf '%s\n' "break *ioctl if \$r1 == 0x80404518" "commands" "silent" "set *(unsigned char*)(\$r2 + 36) = 1" \
      "set \$r0 = 0" "set \$pc = \$lr" "continue" "end"
    # EVIOCGABS(ABS_X): value 0, from 0 to 255.
    printf '%s\n' "break *ioctl if \$r1 == 0x80144540" "commands" "silent" "set *(int*)\$r2 = 0" \
      "set *(int*)(\$r2 + 4) = 0" "set *(int*)(\$r2 + 8) = 255" "set \$r0 = 0" "set \$pc = \$lr" "continue" "end"
    echo "continue"
  } >"$dir/answer.gdb"
  start() {
    FX_GP2X_INPUT=$dir/input exec timeout -k 10 300 "$qemu" "${cpu[@]}" -g "$dir/gdb.sock" "$static/tests/bundle/joystick_events" 3 \
      >"$dir/out"
  }
  with_gdb "$dir/gdb.sock" "$dir/answer.gdb" "$dir/gdb.log" start || return 1
  diff - "$dir/out" <<'EOF2'
joysticks 1
buttons 19 axes 0 hats 0 balls 0
1 down 12
1 down 2
1 up 2
1 up 12
EOF2
}
check "Caanoo input events: keys and stick held at the open are no press until let go and pressed again" input_held

# --- The programs ---------------------------------------------------------------
# driftfx: B, SELECT, X, SELECT, A, SELECT, START, one event per pass.
colour_polls="1:jd13;2:ju13;3:jd9;4:ju9;5:jd14;6:ju14;7:jd9;8:ju9;9:jd12;10:ju12;11:jd9;12:ju9;13:jd8"
plain_polls="3:jd9;4:ju9;7:jd9;8:ju9;11:jd9;12:ju9;13:jd8"  # the snapshots alone

# The dynamic ARM build, with these events pushed before those polls.
reference() {  # folder, event script
  mkdir -p "$1"
  cp "$folder/"{img1,img2,img3,img4}.bmp "$folder/font.mxf" "$1/"
  (cd "$1" && FXHOOK_TIME=$seed FXHOOK_EVENTS="$2" \
     exec timeout -k 10 300 "$qemu" -L "$sysroot" -E LD_PRELOAD="$arm/tests/libfxhook.so" "$arm/driftfx/driftfx" >/dev/null)
  hung $? "the dynamic build's driftfx under qemu-arm ($2)" 300
}

# A program of the bundle in a fresh folder, the stand-in named by the
# variable and empty until the program reaches the breakpoint, where it
# takes the records; a breakpoint at srand also sets the seed that time()
# would give. The program must end by itself with status 0 after the failed
# hand-off to the menu.
run_program() {  # folder, program, breakpoint, variable, records, core
  local dir=$1 program=$2 at=$3 variable=$4 records=$5 core=$6
  cp -a "$folder" "$dir"
  : >"$dir/stand-in"
  {
    echo "file $static/$program/$program"
    echo "target remote $dir/gdb.sock"
    echo "tbreak *$at"
    echo "commands"
    echo "silent"
    [ "$at" != srand ] || echo "set \$r0 = $seed"
    echo "shell cat '$records' >>'$dir/stand-in'"
    echo "continue"
    echo "end"
    echo "continue"
  } >"$dir/fill.gdb"
  (cd "$dir" && exec env "$variable=$dir/stand-in" timeout -k 10 300 "$qemu" -cpu "$core" -g "$dir/gdb.sock" -strace -D "$dir/strace" \
     "./$program.gpe" >/dev/null 2>"$dir/stderr") &
  local pid=$!
  for _ in $(seq 50); do [ -S "$dir/gdb.sock" ] && break; sleep 0.1; done
  limit 120 "gdb-multiarch ($dir/fill.gdb)" gdb-multiarch -batch -nx -x "$dir/fill.gdb" >"$dir/gdb.log" 2>&1
  ! timed_out $? || { tail -n 1 "$dir/gdb.log"; return 1; }
  finish "$pid" "$program.gpe under qemu-arm -cpu $core" 300
  local status=$?
  [ "$status" -eq 0 ] || { echo "$program.gpe: status $status"; cat "$dir/stderr" "$dir/gdb.log"; return 1; }
  tail -1 "$dir/strace" | grep -q ' exit(0)$' && grep -q 'execve("/usr/gp2x/gp2xmenu"' "$dir/strace" || return 1
  # The device is closed on exec, with FD_CLOEXEC set where the kernel
  # ignores O_CLOEXEC (Linux 2.4).
  grep -A1 "open(\"$dir/stand-in\",.*O_CLOEXEC) = [0-9]" "$dir/strace" | tail -1 | grep -q ' fcntl64([0-9]*,F_SETFD,1) = 0$' ||
    { echo "the stand-in is not opened close-on-exec"; return 1; }
}

same_snapshots() {  # folder, reference folder
  local k
  for k in 1 2 3; do
    cmp "$1/tovi$k.bmp" "$2/tovi$k.bmp" || return 1
  done
  [ ! -e "$1/tovi4.bmp" ] || { echo "a fourth snapshot"; return 1; }
}

# Each of the three snapshots differs from the one without the colours
# (guards.sh: both must be there).
steered_snapshots() {  # folder
  local k
  for k in 1 2 3; do
    differs "$1/tovi$k.bmp" "$tmp/plain/tovi$k.bmp" || { echo "tovi$k.bmp: not steered by the colours"; return 1; }
  done
}

driftfx_steered() {  # the folder's name under $tmp
  same_snapshots "$tmp/$1" "$tmp/reference" && steered_snapshots "$tmp/$1"
}

# Both references save three snapshots, and the colours change each.
references() {
  local run
  reference "$tmp/reference" "$colour_polls" && reference "$tmp/plain" "$plain_polls" || return 1
  for run in reference plain; do
    ls "$tmp/$run" | grep '^tovi' | paste -sd' ' | grep -qx 'tovi1.bmp tovi2.bmp tovi3.bmp' ||
      { echo "$run: $(ls "$tmp/$run" | grep '^tovi' | paste -sd' ')"; return 1; }
  done
  steered_snapshots "$tmp/reference"
}
check "the dynamic ARM build's snapshots for B, X and A, and for the snapshots alone" references

{
  mask $((1 << 13)); mask 0; mask $((1 << 9)); mask 0; mask $((1 << 14)); mask 0; mask $((1 << 9)); mask 0
  mask $((1 << 12)); mask 0; mask $((1 << 9)); mask 0; mask $((1 << 8))
} >"$tmp/driftfx.gpio"
{
  key $B 1; key $B 0; key $I 1; key $I 0; key $X 1; key $X 0; key $I 1; key $I 0
  key $A 1; key $A 0; key $I 1; key $I 0; key $HOME 1
} >"$tmp/driftfx.input"
gpio_driftfx() {  # core
  run_program "$tmp/gpio-driftfx-$1" driftfx srand FX_GP2X_GPIO "$tmp/driftfx.gpio" "$1" &&
    driftfx_steered "gpio-driftfx-$1"
}
input_driftfx() {
  run_program "$tmp/input-driftfx" driftfx srand FX_GP2X_INPUT "$tmp/driftfx.input" arm926 &&
    driftfx_steered input-driftfx
}
for core in ti925t arm926; do
  check "driftfx.gpe on $core and /dev/GPIO: B, X, A drift as the dynamic build's, SELECT saves each snapshot, START ends it" \
    gpio_driftfx "$core"
done
check "driftfx.gpe on arm926 and the Caanoo's events: B, X, A drift as the dynamic build's, I saves each snapshot, HOME ends it" input_driftfx

# fadefx.gpe ends at a press; every button's number reaches SDL as checked
# above, so a few stand for all: the first and last GPIO bits, a Caanoo key
# and the stick.
fadefx_ends() {
  local n=0 variable records variable_records core
  mask $((1 << 0)) >"$tmp/fadefx.up"
  mask $((1 << 18)) >"$tmp/fadefx.click"
  key $Y 1 >"$tmp/fadefx.y"
  stick 0 0 >"$tmp/fadefx.stick"
  for variable_records in FX_GP2X_GPIO:up:ti925t FX_GP2X_GPIO:click:arm926 FX_GP2X_INPUT:y:arm926 \
    FX_GP2X_INPUT:stick:arm926; do
    IFS=: read -r variable records core <<<"$variable_records"
    records=$tmp/fadefx.$records
    n=$((n + 1))
    run_program "$tmp/fadefx$n" fadefx SDL_RWFromFile "$variable" "$records" "$core" || { echo "$records"; return 1; }
  done
}
check "fadefx.gpe ends at a press: GPIO up (0) on ti925t and stick click (18) on arm926, the Caanoo's Y and its stick" fadefx_ends

echo "controls: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
