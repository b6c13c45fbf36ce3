#!/usr/bin/env bash
# Boots a PortMaster port on an emulated Linux handheld:
#   boot_test.sh ZIP [X86_BUILD]
# ZIP is the port as PortMaster installs it (launchers NAME.sh and their
# folders at its top), or --standin for a stand-in port made here
# (tests/portmaster-boot/standin/: a small SDL 1.2 program over the
# sdl12-compat of Debian's arm64 packages, with a launcher in PortMaster's
# form). X86_BUILD (build/ by default) is the desktop build with the test
# hook, whose screens and snapshots the port's must equal.
#
# Each boot runs qemu-system-aarch64 -M virt (a Cortex-A53) with Debian's
# arm64 kernel and system (scripts/portmaster-root.sh: SDL 2 with KMSDRM over
# Mesa's GBM and EGL, software rendering), a virtio GPU of 640x480 (or
# $PANEL, e.g. 960x544) as the panel, the init (init.c) in an initramfs
# with the drivers, and two more disks: the card (ext4; /roms, the zip
# unpacked into ports/ beside our stand-in control folder, ports/PortMaster:
# control.txt, device_info.txt, funcs.txt, gamecontrollerdb.txt and the init
# as gptokeyb) and the results' disk (the plan, each run's output, the
# control folder's log of calls).
# The init creates a uinput pad named and numbered as the device's, runs
# the launchers as the frontend does, and presses the pad's buttons and has
# boot.py read the panel from qemu (QMP screendump) at the program's own
# frames, following it with ptrace; the panel's frames and the snapshot are
# compared with the x86 build's under the same presses.
#
# Prints one line per check and "portmaster-boot: N passed, M failed".
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
zip=$1
x86=$(realpath "${2:-$root/build}")
panel=${PANEL:-640x480}
[ "$zip" = --standin ] || zip=$(realpath "$zip")

command -v qemu-system-aarch64 >/dev/null && command -v aarch64-linux-gnu-gcc >/dev/null &&
  command -v debugfs >/dev/null && command -v unzip >/dev/null ||
  bash "$root/scripts/deps.sh" qemu-system-arm gcc-aarch64-linux-gnu e2fsprogs cpio unzip >&2
system=$(bash "$root/scripts/portmaster-root.sh") || exit 1

tmp=$(mktemp -d)
trap '[ -n "${KEEP:-}" ] || rm -rf "$tmp"' EXIT
. "$root/tests/bundle/check.sh"

# --- The initramfs: the init and the drivers it loads --------------------------
modules=$system/kernel/modules
declare -A loaded=()
driver_order=()
add_driver() {  # NAME: the driver, after those it depends on
  local file dep
  [ -z "${loaded[$1]:-}" ] || return 0
  loaded[$1]=1
  file=$(find "$modules/kernel" -name "$(sed 's/[-_]/[-_]/g' <<<"$1").ko" | head -1)
  [ -n "$file" ] || { echo "portmaster-boot: no driver $1 in $modules" >&2; exit 1; }
  for dep in $(strings -a "$file" | sed -n 's/^depends=//p' | tr ',' ' '); do
    add_driver "$dep"
  done
  driver_order+=("$file")
}
for driver in virtio_pci virtio_blk crc32c_generic ext4 virtio_gpu uinput evdev; do
  add_driver "$driver"
done
mkdir -p "$tmp/initramfs"/{modules,dev,proc,sys,tmp,run}
for file in "${driver_order[@]}"; do
  cp "$file" "$tmp/initramfs/modules/"
  basename "$file" >>"$tmp/initramfs/modules/order"
done
aarch64-linux-gnu-gcc -std=gnu11 -Wall -Wextra -O2 -static -o "$tmp/initramfs/init" "$here/init.c" || exit 1
(cd "$tmp/initramfs" && find . | cpio -o -H newc --quiet) >"$tmp/initramfs.cpio"

# --- The port on the card ---------------------------------------------------------
mkdir -p "$tmp/card/ports/PortMaster"
if [ "$zip" = --standin ]; then
  mkdir -p "$tmp/card/ports/standin/libs.aarch64"
  aarch64-linux-gnu-gcc -O2 -Wall -I/usr/include/SDL -D_REENTRANT "$here/standin/standin.c" \
    "$system/sdl12/libSDL-1.2.so.0" -Wl,--allow-shlib-undefined -o "$tmp/card/ports/standin/standin.aarch64" || exit 1
  cp "$system/sdl12/libSDL-1.2.so.0" "$tmp/card/ports/standin/libs.aarch64/"
  cp "$here/standin/Standin.sh" "$tmp/card/ports/"
else
  unzip -q "$zip" -d "$tmp/card/ports"
fi
cp "$here"/control/* "$tmp/card/ports/PortMaster/"
[ -z "${EXTRA_FILE:-}" ] || cp "$EXTRA_FILE" "$tmp/card/ports/"
cp "$tmp/initramfs/init" "$tmp/card/ports/PortMaster/gptokeyb"
(cd "$tmp/card" && find . -type f -exec md5sum {} + | sort -k2) >"$tmp/card-before.md5"

# boot NAME: the plan on standard input; boots once with a fresh card. Leaves
# in $tmp/NAME/: console.log, log (the init's lines), captures/*.ppm,
# results/ (the results' disk) and card/ (the card's files after the boot).
boot() {
  local name=$1 dir=$tmp/$1 start
  mkdir -p "$dir/captures" "$dir/results-in"
  cat >"$dir/results-in/plan"
  mke2fs -q -t ext4 -d "$tmp/card" "$dir/card.img" 128M
  mke2fs -q -t ext4 -d "$dir/results-in" "$dir/results.img" 16M
  start=$(date +%s%N)
  timeout -k 10 600 python3 "$here/boot.py" 420 "$dir/console.log" "$dir/captures" \
    -M virt -cpu cortex-a53 -m 1024 -smp 1 -display none -monitor none -no-reboot -nic none \
    -kernel "$system/kernel/vmlinuz" -initrd "$tmp/initramfs.cpio" \
    -append "console=ttyAMA0 quiet panic=-1 vt.global_cursor_default=0 nokaslr" ${QEMU_EXTRA:-} \
    -drive "if=none,id=system,file=$system/root.img,format=raw,readonly=on" -device virtio-blk-pci,drive=system \
    -drive "if=none,id=card,file=$dir/card.img,format=raw" -device virtio-blk-pci,drive=card \
    -drive "if=none,id=results,file=$dir/results.img,format=raw" -device virtio-blk-pci,drive=results \
    -device "virtio-gpu-pci,xres=${panel%x*},yres=${panel#*x}" >"$dir/qemu.log" 2>&1 || cat "$dir/qemu.log" >&2
  echo "$name: booted in $((($(date +%s%N) - start) / 1000000)) ms" >&2
  tr -d '\r' <"$dir/console.log" | sed -n 's/^fx: //p' >"$dir/log"
  mkdir -p "$dir/results" "$dir/card"
  debugfs -R "rdump / $dir/results" "$dir/results.img" >/dev/null 2>&1
  debugfs -R "rdump /ports $dir/card" "$dir/card.img" >/dev/null 2>&1
  rm -f "$dir/card.img" "$dir/results.img"
}

log_of() { cat "$tmp/$1/log"; }

# --- The checks ----------------------------------------------------------------
# The panel: the virtio GPU's connector at the device's size.
panel_mode() {  # boot
  log_of "$1" | grep -x "drm card0-Virtual-1 $panel" || { log_of "$1" | grep '^drm'; return 1; }
}

# Whether the capture (PPM) is the SCREEN (a BMP or a dump) enlarged.
enlarged() {  # capture screen
  [ -s "$1" ] || { echo "no capture $1"; return 1; }
  [ -s "$2" ] || { echo "no screen $2"; return 1; }
  timeout -k 10 60 python3 "$here/panel.py" "$1" "$2"
}

# Whether the captures of FRAMES show screens of the x86 build's in DIR
# (update<N>.raw), enlarged, each a later one than the one before.
in_order() {  # boot dir frames...
  local boot=$1 dir=$2 frame at last=0 screens
  shift 2
  screens=$(ls "$dir"/update*.raw | sort -V)
  for frame in "$@"; do
    at=$(timeout -k 10 60 python3 "$here/panel.py" "$tmp/$boot/captures/frame$frame.ppm" $screens) ||
      { echo "frame $frame: $at"; return 1; }
    echo "frame $frame: $(sed -n "${at}p" <<<"$screens")"
    [ "$at" -gt "$last" ] || return 1
    last=$at
  done
}

# Whether the capture is there and is not the screen (there) enlarged.
not_enlarged() {  # capture screen
  [ -s "$1" ] && [ -s "$2" ] && ! timeout -k 10 60 python3 "$here/panel.py" "$1" "$2" >/dev/null
}

# The files on the card after the boot: those before, unchanged, and only
# the named new ones (in the port's folder).
card_kept() {  # boot new-files...
  local boot=$1 dir=$tmp/$1
  shift
  (cd "$dir" && find card -type f -exec md5sum {} + | sed 's| card/| ./|' | sort -k2) >"$dir/card-after.md5"
  local new changed
  new=$(join -1 2 -2 2 -v 1 <(sort -k2 "$dir/card-after.md5") <(sort -k2 "$tmp/card-before.md5") | cut -d' ' -f1)
  changed=$(join -1 2 -2 2 <(sort -k2 "$dir/card-after.md5") <(sort -k2 "$tmp/card-before.md5") |
              awk '$2 != $3 { print $1 }')
  local missing
  missing=$(join -1 2 -2 2 -v 2 <(sort -k2 "$dir/card-after.md5") <(sort -k2 "$tmp/card-before.md5") | cut -d' ' -f1)
  local expected
  expected=$(printf '%s\n' "$@" | sort)
  echo "new: $(echo $new)"; echo "changed: $(echo $changed)"; echo "missing: $(echo $missing)"
  [ -z "$changed" ] && [ -z "$missing" ] && [ "$(echo "$new" | sed '/^$/d' | sort)" = "$expected" ]
}

# The run's end: the launcher ended (no hang) after the program did.
ended() {  # boot run
  log_of "$1" | grep -q "^$2 exit " && ! log_of "$1" | grep -q "^$2 hang" || { log_of "$1"; return 1; }
}

# The control folder's functions the launcher called, in order.
control_calls() {  # boot expected...
  local boot=$1
  shift
  diff <(printf '%s\n' "$@") <(cut -d' ' -f1 "$tmp/$boot/results/control.log")
}

# The quit hotkey: SIGTERM ended the program within 3 s, no SIGKILL needed.
hotkey_quit() {  # boot run
  local out=$tmp/$1/results/$2.out
  cat "$out"
  grep -q '^gptokeyb: SIGTERM to [1-9]' "$out" && grep -q '^gptokeyb: .* ended [0-9]* ms after SIGTERM' "$out" &&
    ! grep -q SIGKILL "$out"
}

term_quit() {  # boot
  log_of "$1" | grep '^term: ' || { log_of "$1"; return 1; }
  log_of "$1" | grep -q '^term: SIGTERM to [1-9]' && log_of "$1" | grep -q '^term: .* ended [0-9]* ms after SIGTERM' &&
    ended "$1" term
}

if [ -n "${PLAN:-}" ]; then  # a plan of one's own, to look into a fault
  boot plan <"$PLAN"
  log_of plan
  exit 0
fi

if [ "$zip" = --standin ]; then
  start=$(date +%s)
  boot standin <<'EOF'
drm
program standin.aarch64
run start /bin/bash ./Standin.sh
shown 180
capture first
press a
sleep 500
release a
sleep 1500
capture steered
press select
sleep 300
release select
sleep 1500
press start
sleep 300
release start
wait 20
sleep 2000
run hotkey /bin/bash ./Standin.sh
shown 180
press select
sleep 200
press start
wait 20
EOF
  check "the panel: the virtio GPU's connector at $panel" panel_mode standin
  check "the launcher called get_controls, pm_platform_helper, pm_finish (twice over)" control_calls standin \
    get_controls pm_platform_helper pm_finish get_controls pm_platform_helper pm_finish
  check "the pad, named as the device's, is the program's joystick 0 through its gamecontrollerdb line" \
    grep -qx 'video KMSDRM joysticks 1: GO-Super Gamepad' "$tmp/standin/results/start.out"
  check "the panel shows the program's screen doubled, exactly, after A steered it" \
    enlarged "$tmp/standin/captures/steered.ppm" "$tmp/standin/card/standin/standin1.bmp"
  check "START ends the program; the launcher ends" ended standin start
  check "SELECT+START (the hotkey): SIGTERM ends the program within 3 s" hotkey_quit standin hotkey
  check "the card: nothing changed but the log and the snapshot" card_kept standin \
    ./ports/standin/log.txt ./ports/standin/standin1.bmp
  echo "standin boot and its checks: $(($(date +%s) - start)) s" >&2
fi

if [ "$zip" != --standin ]; then
  # The x86 build's screens under the same presses at the same polls, the
  # clock standing where the guest's stands for the program (its seed).
  clock=1700000000
  x86_compat=$(bash "$root/scripts/sdl-compat-dir.sh")
  # reference NAME PROGRAM FOLDER VAR=VALUE...: the x86 program run in
  # $tmp/NAME on the port's pictures and font, with the test hook.
  reference() {
    local dir=$tmp/$1 program=$2 folder=$3
    shift 3
    mkdir -p "$dir"
    cp "$tmp/card/ports/$folder"/*.bmp "$tmp/card/ports/$folder/font.mxf" "$dir/"
    (cd "$dir" && env LD_LIBRARY_PATH="$x86_compat" LD_PRELOAD="$x86/tests/libfxhook.so" SDL_VIDEODRIVER=dummy \
       FX_FPS=0 FXHOOK_TIME=$clock FXHOOK_DUMP="$dir" "$@" \
       timeout -k 10 60 "$x86/$program/$program" >"$dir/out.txt" 2>&1)
    hung $? "$program (x86)" 60
  }
  # driftfx's presses: at frame N (its update N; the first is its
  # "Loading..." screen) the button goes down, at N + 1 up; the program
  # hears of each at its next poll, N and N + 1. The x86 build gets them
  # as the GP2X's buttons there. A first would not show (red is the drift
  # it starts with); each of these changes frame 11 (SELECT's message
  # covers frames 13 and 14).
  presses=(4:b 6:a 8:x 12:select)
  declare -A gp2x=([a]=12 [b]=13 [x]=14 [select]=9)
  steps() {  # [SKIPPED]: the presses but SKIPPED's, as follow steps
    local press
    for press in "${presses[@]}"; do
      [ "${press#*:}" != "${1:-}" ] || continue
      echo "at ${press%:*} press ${press#*:}"
      echo "at $((${press%:*} + 1)) release ${press#*:}"
    done
  }
  events() {  # [SKIPPED]: the presses but SKIPPED's, as FXHOOK_EVENTS
    local press list=
    for press in "${presses[@]}"; do
      [ "${press#*:}" != "${1:-}" ] || continue
      list+="${press%:*}:jd${gp2x[${press#*:}]};$((${press%:*} + 1)):ju${gp2x[${press#*:}]};"
    done
    echo "${list%;}"
  }
  captures() {  # the frames in $frames, as follow steps
    local frame
    for frame in "${frames[@]}"; do echo "at $frame capture frame$frame"; done
  }
  # Each launcher of the zip: its frames on the panel against the x86
  # build's screens; for driftfx the buttons too; SIGTERM; the hotkey.
  start=$(date +%s)
  for launcher in $(cd "$tmp/card/ports" && ls -- *.sh); do
    program=$(sed -n 's/^\$GPTOKEYB "\([^"]*\)".*/\1/p' "$tmp/card/ports/$launcher" | sed 's/\${DEVICE_ARCH}/aarch64/')
    folder=$(sed -n 's|^GAMEDIR="*/\$directory/ports/\([^"]*\)"*$|\1|p' "$tmp/card/ports/$launcher")
    name=${launcher%.sh}
    x86_program=${program%.aarch64}
    # driftfx: followed from its font's opening, frame 3 captured before
    # any press, 11 after the steering ones, 14 showing SELECT's message;
    # then START, held 2.5 s (the program
    # hears of it at its poll, once a frame, about 1 s here), ends it. The
    # hotkey's START comes first, so that START ends it rather than SELECT
    # saving. fadefx: followed from its picture's opening, frames 2 and 6,
    # then SIGTERM; it ends at either button, so its hotkey's two come at
    # once: the SIGTERM then finds it running.
    if [ "$x86_program" = driftfx ]; then
      frames=(3 11 14)
      followed="run button /bin/bash ./$launcher
follow /roms/ports/$folder/font.mxf $clock
$(steps)
$(captures)
end
press start
sleep 2500
release start
wait 20
sleep 2000
run term /bin/bash ./$launcher
shown 180
term"
      hotkey="press start
sleep 200
press select"
    else
      frames=(2 6)
      followed="run term /bin/bash ./$launcher
follow /roms/ports/$folder/quenbrel.bmp $clock
$(captures)
end
term"
      hotkey="press select
press start"
    fi
    boot "$name" <<PLAN
drm
program $program
$followed
wait 20
sleep 2000
run hotkey /bin/bash ./$launcher
shown 180
$hotkey
wait 20
PLAN
    check "$name: the panel: the virtio GPU's connector at $panel" panel_mode "$name"
    check "$name: the program's frames reach the panel" grep -q '^shown after ' "$tmp/$name/log"
    snapshots=()
    if [ "$x86_program" = driftfx ]; then
      reference "$name-x86" driftfx "$folder" FXHOOK_DUMP_AT="$(IFS=,; echo "${frames[*]}")" FXHOOK_MAX_POLLS=15 \
        FXHOOK_EVENTS="$(events)"
      for frame in "${frames[@]}"; do
        check "$name: the panel's frame $frame is the x86 build's screen enlarged, under the same presses" \
          enlarged "$tmp/$name/captures/frame$frame.ppm" "$tmp/$name-x86/update$frame.raw"
      done
      for button in a b x; do
        reference "$name-x86-no-$button" driftfx "$folder" FXHOOK_DUMP_AT=11 FXHOOK_MAX_POLLS=11 \
          FXHOOK_EVENTS="$(events $button)"
        check "$name: ${button^^} steered: frame 11 is not the x86 build's without ${button^^}" \
          not_enlarged "$tmp/$name/captures/frame11.ppm" "$tmp/$name-x86-no-$button/update11.raw"
      done
      check "$name: START on the pad ends $program; the launcher ends" ended "$name" button
      check "$name: SELECT saved a snapshot, the x86 build's under the same presses" \
        cmp "$tmp/$name/card/ports/$folder/tovi1.bmp" "$tmp/$name-x86/tovi1.bmp"
      snapshots=("./ports/$folder/tovi1.bmp")
    else
      # Its update of part of SDL's screen (the panel's middle) sdl12-compat
      # presents at a later poll, so two updates may come in one present.
      reference "$name-x86" "$x86_program" "$folder" FXHOOK_DUMP_AT=all FXHOOK_MAX_POLLS=20
      check "$name: the panel's frames ${frames[*]} are the x86 build's screens enlarged, in order" \
        in_order "$name" "$tmp/$name-x86" "${frames[@]}"
    fi
    check "$name: SIGTERM alone ends $program within 3 s" term_quit "$name"
    check "$name: SELECT+START (the hotkey): SIGTERM ends $program within 3 s" hotkey_quit "$name" hotkey
    check "$name: the card: nothing changed but the log${snapshots:+ and the snapshot}" card_kept "$name" \
      "./ports/$folder/log.txt" "${snapshots[@]}"
  done
  echo "the port's boots and their checks: $(($(date +%s) - start)) s" >&2
fi

echo "portmaster-boot: $passed passed, $failed failed"
[ "$failed" = 0 ]
