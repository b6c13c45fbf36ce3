#!/usr/bin/env bash
# Boots the SD card bundle on a real ARM kernel in full-system emulation:
#   boot_test.sh ZIP ARM_BUILD SYSROOT
# ZIP is the bundle, ARM_BUILD the dynamically linked ARM build with the
# test hook and the boot test's init (tests/boot/init.c), SYSROOT that
# build's sysroot.
#
# Each boot runs qemu-system-arm -M versatilepb (an ARM926EJ-S, the Wiz's
# and Caanoo's core) with the kernel of scripts/boot-kernel.sh, the init as
# its initramfs, and a card image with two partitions: the SD card, FAT16 or
# FAT32, made with mtools from the zip as a user unzips it at the card's
# root, and a small one for the init's plan and results. The devices'
# stand-ins: the virtual frame buffer at 320x240 in 16-bit RGB565 (GP2X
# F100/F200, Wiz) or 24-bit R8G8B8 (Caanoo); /dev/GPIO, a FIFO; an input
# device named "pollux-analog"; /usr/gp2x/gp2xmenu, which reports how it was
# started and what it inherited. The init starts each program as the menu
# does and steps through the plan at the program's polls of its controls
# (see init.c); a boot ends when the plan is done, or at the power cut.
#
# What the frame buffer shows is compared with the dynamic ARM build's
# screen, dumped by the hook, on the same pictures with the same presses at
# the same polls, seeded from the same clock: the init starts each program
# with the clock at $clock, and driftfx takes the time as its seed once it
# has loaded its pictures; each second from its opening the last picture to
# its first poll is tried.
#
# Prints one line per check and "boot: N passed, M failed".
set -uo pipefail
zip=$(realpath "$1") arm=$(realpath "$2") sysroot=$(realpath "$3")
here=$(cd "$(dirname "$0")" && pwd)
kernel=$(bash "$here/../../scripts/boot-kernel.sh") || exit 1
qemu_user=$(command -v qemu-arm || command -v qemu-arm-static)
clock=1262304000  # 2010-01-01, the devices' years
unset LD_LIBRARY_PATH QEMU_LD_PREFIX

tmp=$(mktemp -d)
trap '[ -n "${KEEP:-}" ] || rm -rf "$tmp"' EXIT
. "$here/../bundle/check.sh"
. "$here/../bundle/guards.sh"
. "$here/../bundle/panel.sh"

# --- The card, the init, the boots ---------------------------------------------
unzip -q "$zip" -d "$tmp/zip"
folder=$(cd "$tmp/zip" && find . -name driftfx.gpe -printf '%h\n' | head -1)
folder=${folder#./}
programs=$tmp/zip/$folder
listing=$(ls -A "$programs")

mkdir -p "$tmp/initramfs"/{dev,proc,sys,mnt/sd,results,usr/gp2x}
arm-linux-gnueabi-strip -o "$tmp/initramfs/init" "$arm/tests/boot/boot_init"
cp "$tmp/initramfs/init" "$tmp/initramfs/usr/gp2x/gp2xmenu"
(cd "$tmp/initramfs" && find . | cpio -o -H newc --quiet) >"$tmp/initramfs.cpio"

le() {  # value, bytes: the value's bytes, low first
  local i
  for ((i = 0; i < $2; i++)); do
    printf "\\x$(printf %02x $((($1 >> (8 * i)) & 255)))"
  done
}

# A partition table entry: first sector, sectors, type.
partition() {
  printf '\0\0\0\0'
  le "$3" 1
  printf '\0\0\0'
  le "$1" 4
  le "$2" 4
}

# card FOLDER MIB FAT [full]: FOLDER/card.img of MIB MiB (qemu takes a card
# of a power of two): the SD card (FAT16 or FAT32, the unzipped bundle; full:
# a file takes its free space) from 1 MiB on, the init's 8 MiB (FAT16, the
# plan) at the end.
card() {
  local dir=$1 mib=$2 fat=$3 full=${4:-} card_mib free
  card_mib=$((mib - 9))
  truncate -s "${card_mib}M" "$dir/p1.img"
  mkfs.fat -F "$fat" -s 1 -n GP2X "$dir/p1.img" >/dev/null
  mcopy -s -i "$dir/p1.img" "$tmp/zip"/* ::/
  if [ -n "$full" ]; then
    free=$(LC_ALL=C mdir -i "$dir/p1.img" ::/ | sed -n 's/ bytes free//p' | tr -d ' ')
    head -c "$free" /dev/zero >"$dir/filler"
    mcopy -i "$dir/p1.img" "$dir/filler" ::/filler
    rm "$dir/filler"
  fi
  truncate -s 8M "$dir/p2.img"
  mkfs.fat -F 16 -s 1 -n RESULTS "$dir/p2.img" >/dev/null
  mcopy -i "$dir/p2.img" "$dir/plan" ::/plan
  local type=6
  [ "$fat" = 16 ] || type=12
  {
    head -c 446 /dev/zero
    partition 2048 $((card_mib * 2048)) "$type"
    partition $(((card_mib + 1) * 2048)) $((8 * 2048)) 6
    head -c 32 /dev/zero
    printf '\x55\xaa'
    head -c $((1048576 - 512)) /dev/zero
  } >"$dir/card.img"
  cat "$dir/p1.img" "$dir/p2.img" >>"$dir/card.img"
  rm "$dir/p1.img" "$dir/p2.img"
}

# boot NAME DEPTH FAT [full]: the plan on standard input; the card of the
# depth's device, booted once. Leaves $tmp/NAME/console.log (the init's
# lines, "fx: " taken off, in $tmp/NAME/log), card.img, and the results in
# $tmp/NAME/results/.
boot() {
  local name=$1 depth=$2 fat=$3 full=${4:-} dir=$tmp/$1 mib=32 start
  mkdir -p "$dir/results"
  { echo "time $clock"; cat; } >"$dir/plan"
  [ "$fat" = 16 ] || mib=64
  card "$dir" "$mib" "$fat" "$full"
  start=$(date +%s%N)
  timeout -k 10 600 qemu-system-arm -M versatilepb -m 128 -nic none -audiodev none,id=none -global pl041.audiodev=none \
    -display none -monitor none -no-reboot \
    -kernel "$kernel/zImage" -dtb "$kernel/versatile-pb.dtb" -initrd "$tmp/initramfs.cpio" \
    -append "console=ttyAMA0 quiet panic=-1 video=vfb:320x240-$depth" \
    -drive "if=sd,format=raw,file=$dir/card.img" -serial "file:$dir/console.log" >"$dir/qemu.log" 2>&1
  hung $? "the $name boot (qemu-system-arm)" 600 2>&1 | tee -a "$dir/console.log" >&2
  echo "$name: booted in $((($(date +%s%N) - start) / 1000000)) ms" >&2
  tr -d '\r' <"$dir/console.log" | sed -n 's/^fx: //p' >"$dir/log"
  sed -n 's/^\([^ ]*\) done in /  run \1: /p' "$dir/log" >&2
  mcopy -n -i "$dir/card.img@@$(((mib - 8) * 1048576))" '::/*' "$dir/results/" 2>/dev/null
  return 0
}

# The boot's log, and the lines of one of its runs (its name taken off)
# with those of the menu it started.
log_of() { cat "$tmp/$1/log"; }
run_log() {  # boot run
  awk -v run="$2" '
    index($0, run " ") == 1 { print substr($0, length(run) + 2); inside = index($0, run " done ") != 1; next }
    inside && /^menu / { print }' "$tmp/$1/log"
}

# Fails with the run's lines and the console's last lines.
show_run() {
  echo "the run's lines:"
  run_log "$1" "$2" | sed 's/^/  /'
  echo "the console's end:"
  tr -d '\r' <"$tmp/$1/console.log" | tail -5 | sed 's/^/  /'
  return 1
}

# The card's files in the programs' folder, after the boot.
card_files() {  # boot
  mdir -a -b -i "$tmp/$1/card.img@@1M" "::/$folder" 2>/dev/null | sed 's|.*/||' | sort
}

card_file() {  # boot, name, destination
  mcopy -n -i "$tmp/$1/card.img@@1M" "::/$folder/$2" "$3" 2>/dev/null
}

# --- The dynamic ARM build's screens -----------------------------------------
# dynamic PROGRAM SEED EVENTS DUMPS: the folder of the dynamic build's run with
# the hook's events and screen dumps (update<N>.raw) and its snapshots;
# made once.
dynamic() {
  local dir
  dir=$tmp/dynamic/$1-$2-$(echo "$3 $4" | md5sum | cut -c1-8)
  if [ ! -d "$dir" ]; then
    mkdir -p "$dir"
    cp "$programs"/*.bmp "$programs/font.mxf" "$dir/"
    (cd "$dir" && FXHOOK_TIME=$2 FXHOOK_EVENTS="$3" FXHOOK_DUMP=. FXHOOK_DUMP_AT="$4" \
       exec timeout -k 10 300 "$qemu_user" -L "$sysroot" -E LD_PRELOAD="$arm/tests/libfxhook.so" "$arm/$1/$1" \
         >/dev/null 2>&1)
    hung $? "the dynamic build's $1 under qemu-arm (seed $2, $3)" 300
  fi
  echo "$dir"
}

# The seconds from the moment driftfx opened its last picture to its first
# poll: the seeds it can have taken.
seeds() {  # boot run
  local first last
  first=$(run_log "$1" "$2" | sed -n 's/^picture .* opened at \([0-9]*\)$/\1/p')
  last=$(run_log "$1" "$2" | sed -n 's/^poll 1 at \([0-9]*\)$/\1/p')
  [ -n "$first" ] && [ -n "$last" ] && seq "$first" "$last"
}

# The seed with which the dynamic build's screen at update U (after EVENTS)
# is the capture: raw on a 16-bit panel, or as the layer shows it (W x H on
# the panel's DEPTH). Prints the seed.
matching_seed() {  # boot run poll capture events update w h depth
  local boot=$1 run=$2 poll=$3 capture=$4 events=$5 update=$6 w=$7 h=$8 depth=$9 seed reference
  [ -s "$capture" ] || { echo "no capture $capture" >&2; return 1; }
  for seed in $(seeds "$boot" "$run"); do
    reference=$(dynamic driftfx "$seed" "$events" "$update")/update$update.raw
    if same_screen "$w" "$h" "$depth" "$reference" "$capture"; then
      echo "$seed"
      return 0
    fi
  done
  echo "the capture at poll $poll is not the dynamic build's update $update for seeds $(seeds "$boot" "$run" | paste -sd' ')" >&2
  return 1
}

# Whether the capture is the hook's dump (16-byte header) of a W x H screen
# as the DEPTH panel shows it: the same bytes where the screen is the
# panel, else through the layer's copy.
same_screen() {  # w h depth dump capture
  if [ "$1x$2x$3" = 320x240x16 ]; then
    tail -c +17 "$4" | cmp -s - "$5"
  else
    same_panel "$1" "$2" 320 240 "$3" <(tail -c +17 "$4") "$5" >/dev/null
  fi
}

# --- The checks --------------------------------------------------------------
fb_mode() {  # boot, expected report
  log_of "$1" | grep -x "fb $2" || { log_of "$1" | grep '^fb ' ; return 1; }
}

# The program started the menu, as the menu program itself reports.
menu_started() {  # boot run
  run_log "$1" "$2" | grep -qx 'menu started: /usr/gp2x/gp2xmenu' &&
    run_log "$1" "$2" | grep -qx 'menu folder /usr/gp2x' || show_run "$1" "$2"
}

# What the menu inherited: the files that its program was given (standard
# input and output the console, standard error the run's file) and no
# other; every console in text mode, with the keyboard mode that the
# console had before the program started.
menu_inherits() {  # boot run
  local boot=$1 run=$2 keyboard files consoles
  menu_started "$boot" "$run" || return 1
  keyboard=$(run_log "$boot" "$run" | sed -n 's/^console 1 text \(.*\)/\1/p' | head -1)
  files=$(run_log "$boot" "$run" | sed -n 's/^menu file //p')
  consoles=$(run_log "$boot" "$run" | sed -n 's/^menu console \([0-9]\)/\1/p')
  echo "before: console 1 text $keyboard"
  echo "files:"; echo "$files" | sed 's/^/  /'
  echo "consoles:"; echo "$consoles" | sed 's/^/  /'
  # (No console left otherwise needs the menu to have reported some.)
  diff <(printf '0 /dev/console\n1 /dev/console\n2 /results/%s.err\n' "$run") <(echo "$files") &&
    [ -n "$keyboard" ] && [ -n "$consoles" ] && ! echo "$consoles" | grep -v " text $keyboard\$"
}

# The program ran its loop (it reached the poll) and handed off.
runs_and_hands_off() {  # boot run poll
  run_log "$1" "$2" | grep -q "^poll $3 at" && menu_started "$1" "$2" || show_run "$1" "$2"
}

# --- Boot 1: the GP2X F100/F200 and Wiz: 16-bit frame buffer, FAT16, /dev/GPIO
SELECT=0x200 START=0x100 A=0x1000
start=$(date +%s)
boot gp2x 16 16 <<EOF
fb
card
gpio
run drift driftfx.gpe $folder loop img4.bmp
at 3 capture
at 4 gpio $SELECT
at 5 gpio 0
at 6 gpio $START
end
run fade fadefx.gpe $folder loop quenbrel.bmp
at 3 capture
at 3 gpio $A
end
run drift-setsid driftfx.gpe $folder setsid loop img4.bmp
at 2 gpio $START
end
run fade-setsid fadefx.gpe $folder setsid loop quenbrel.bmp
at 2 gpio $A
end
run drift-notty0 driftfx.gpe $folder notty0 loop img4.bmp
at start capture
at end capture
at 2 gpio $START
end
run fade-notty0 fadefx.gpe $folder notty0 loop quenbrel.bmp
at start capture
at end capture
at 2 gpio $A
end
EOF
check "the 16-bit frame buffer: 320x240 RGB565" fb_mode gp2x "320x240x16 line 640 red 11/5 green 5/6 blue 0/5"

drift_events="4:jd9;5:ju9;6:jd8"  # SELECT, let go, START
check "driftfx on the 16-bit frame buffer: after 3 frames it shows the dynamic build's screen (update 4)" \
  matching_seed gp2x drift 3 "$tmp/gp2x/results/drift-poll3.raw" "$drift_events" 4 320 240 16
drift_snapshot() {  # boot run events
  local seed reference
  seed=$(matching_seed "$1" "$2" 3 "$tmp/$1/results/$2-poll3.raw" "$3" 4 320 240 16) || return 1
  reference=$(dynamic driftfx "$seed" "$3" 4)
  card_file "$1" tovi1.bmp "$tmp/$1/tovi1.bmp" || { echo "no tovi1.bmp on the card"; card_files "$1"; return 1; }
  cmp "$tmp/$1/tovi1.bmp" "$reference/tovi1.bmp"
}
check "driftfx: SELECT saves tovi1.bmp on FAT16, the dynamic build's snapshot" drift_snapshot gp2x drift "$drift_events"
check "driftfx: START starts the menu (/usr/gp2x/gp2xmenu, from /usr/gp2x, no arguments)" menu_started gp2x drift
check "driftfx: the menu inherits the console in text mode, its keyboard mode as before, and no other files" \
  menu_inherits gp2x drift
fade_frame() {  # boot run poll update depth
  local reference
  reference=$(dynamic fadefx 0 "$(($3 + 1)):quit" "$4")/update$4.raw
  same_screen 480 272 "$5" "$reference" "$tmp/$1/results/$2-poll$3.raw"
}
check "fadefx on the 16-bit frame buffer: after 3 frames it shows the layer's panel of the dynamic build's screen (update 2)" \
  fade_frame gp2x fade 3 2 16
check "fadefx: A starts the menu; the menu inherits the console as it was and no other files" menu_inherits gp2x fade
for program in drift fade; do
  check "${program}fx started as a session leader (setsid) runs its loop and starts the menu" \
    runs_and_hands_off gp2x "$program-setsid" 2
done
no_hang() {  # boot run
  run_log "$1" "$2" | grep -q '^done in' && ! run_log "$1" "$2" | grep -q '^hang' || show_run "$1" "$2"
}
no_console_handoff() {  # boot run
  run_log "$1" "$2"
  cmp "$tmp/$1/results/$2-start.raw" "$tmp/$1/results/$2-end.raw" || { echo "it showed a screen"; return 1; }
  run_log "$1" "$2" | grep -q '^stderr ' || { echo "nothing printed"; return 1; }
  menu_started "$1" "$2"
}
for program in drift fade; do
  check "${program}fx without a virtual console (/dev/tty0 absent) does not hang" no_hang gp2x "$program-notty0"
  check "${program}fx without a virtual console shows no screen, prints why and starts the menu" \
    no_console_handoff gp2x "$program-notty0"
done
echo "gp2x boot and its checks: $(($(date +%s) - start)) s" >&2

# --- Boot 2: the Caanoo: 24-bit frame buffer, FAT32 mounted sync, "pollux-analog"
B=0x122 I=0x128 X=0x121 HOME=0x126 Y=0x123 CA=0x120
start=$(date +%s)
boot caanoo 24 32 <<EOF
fb
card sync
pollux
run drift driftfx.gpe $folder loop img4.bmp
at 2 capture
at 1 key $B 1
at 2 key $B 0
at 3 key $I 1
at 4 key $I 0
at 5 key $X 1
at 6 key $X 0
at 7 key $I 1
at 8 key $I 0
at 9 key $CA 1
at 10 key $CA 0
at 11 key $I 1
at 12 key $I 0
at 13 key $HOME 1
end
run fade fadefx.gpe $folder loop quenbrel.bmp
at 3 capture
at 3 key $Y 1
end
EOF
check "the 24-bit frame buffer: 320x240 R8G8B8" fb_mode caanoo "320x240x24 line 960 red 16/8 green 8/8 blue 0/8"
colour_events="1:jd13;2:ju13;3:jd9;4:ju9;5:jd14;6:ju14;7:jd9;8:ju9;9:jd12;10:ju12;11:jd9;12:ju9;13:jd8"
plain_events="3:jd9;4:ju9;7:jd9;8:ju9;11:jd9;12:ju9;13:jd8"
check "driftfx on the 24-bit frame buffer: after 2 frames it shows the layer's panel of the dynamic build's screen (update 2)" \
  matching_seed caanoo drift 2 "$tmp/caanoo/results/drift-poll2.raw" "$colour_events" 2 320 240 24
steered() {
  local seed colour plain k
  seed=$(matching_seed caanoo drift 2 "$tmp/caanoo/results/drift-poll2.raw" "$colour_events" 2 320 240 24) || return 1
  colour=$(dynamic driftfx "$seed" "$colour_events" 2)
  plain=$(dynamic driftfx "$seed" "$plain_events" 2)
  for k in 1 2 3; do
    card_file caanoo "tovi$k.bmp" "$tmp/caanoo/tovi$k.bmp" || { echo "no tovi$k.bmp"; card_files caanoo; return 1; }
    cmp "$tmp/caanoo/tovi$k.bmp" "$colour/tovi$k.bmp" || return 1
    differs "$tmp/caanoo/tovi$k.bmp" "$plain/tovi$k.bmp" || { echo "tovi$k.bmp: not steered by the colours"; return 1; }
  done
  ! card_files caanoo | grep -qx tovi4.bmp || { echo "a fourth snapshot"; return 1; }
}
check "driftfx on the Caanoo's input device: B, X, A steer it as the dynamic build, I saves each snapshot on FAT32" steered
check "driftfx: HOME starts the menu; the menu inherits the console as it was and no other files" \
  menu_inherits caanoo drift
check "fadefx on the 24-bit frame buffer: after 3 frames it shows the layer's panel of the dynamic build's screen (update 2)" \
  fade_frame caanoo fade 3 2 24
check "fadefx: Y starts the menu; the menu inherits the console as it was and no other files" menu_inherits caanoo fade
echo "caanoo boot and its checks: $(($(date +%s) - start)) s" >&2

# --- Boot 3: a full card --------------------------------------------------------
start=$(date +%s)
boot full 16 16 full <<EOF
card
gpio
run drift driftfx.gpe $folder loop img4.bmp
at 3 gpio $SELECT
at 4 gpio 0
sleep 3 capture
at 5 gpio $START
end
EOF
full_card() {
  local colours
  run_log full drift | grep '^stderr '
  # The message in red (RGB565 0xf800) on black, nothing else.
  colours=$(od -An -v -tx2 -w2 "$tmp/full/results/drift-message.raw" | tr -d ' ' | sort -u | paste -sd,)
  echo "colours: $colours"
  [ "$colours" = 0000,f800 ] || { echo "not the red message alone"; return 1; }
  diff <(echo "$listing" | sort) <(card_files full) || { echo "files left on the card"; return 1; }
  menu_started full drift
}
check "a snapshot on a full card shows \"Snap Shot Not Saved.\" and leaves no file and no temporary file" full_card
echo "full-card boot and its checks: $(($(date +%s) - start)) s" >&2

# --- Boot 4: the power cut right after "Snap Shot Saved." ---------------------
start=$(date +%s)
boot poweroff 16 16 <<EOF
card
gpio
run drift driftfx.gpe $folder loop img4.bmp
at 4 gpio $SELECT
sleep 4 poweroff
end
EOF
power_cut() {
  local seed reference files
  run_log poweroff drift | grep -q '^power cut' || show_run poweroff drift || return 1
  files=$(card_files poweroff)
  echo "on the card:"; echo "$files" | sed 's/^/  /'
  card_file poweroff tovi1.bmp "$tmp/poweroff/tovi1.bmp" || { echo "no tovi1.bmp"; return 1; }
  for seed in $(seeds poweroff drift); do
    reference=$(dynamic driftfx "$seed" "$drift_events" 4)
    cmp -s "$tmp/poweroff/tovi1.bmp" "$reference/tovi1.bmp" && break
    reference=
  done
  [ -n "$reference" ] || { echo "tovi1.bmp is not the dynamic build's snapshot"; return 1; }
  ! echo "$files" | grep -q '^\.tovi' || { echo "a temporary file is left"; return 1; }
}
check "the power cut right after \"Snap Shot Saved.\" (no sync): tovi1.bmp is on the card, whole" power_cut
echo "power-cut boot and its checks: $(($(date +%s) - start)) s" >&2

# While the init follows a program (its loop, its snapshots, its hand-off)
# it reports every call that the kernel does not know; each boot's log must
# reach its end (the init's last line, or the power cut).
known_calls() {
  no_line_in_logs ' ENOSYS$' '^init done$' "$tmp"/{gp2x,caanoo,full}/log &&
    no_line_in_logs ' ENOSYS$' '^drift power cut at ' "$tmp/poweroff/log"
}
check "the kernel knows every system call of the programs' loops (no ENOSYS)" known_calls

echo "boot: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
