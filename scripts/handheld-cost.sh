#!/usr/bin/env bash
# What a frame costs the handhelds, as a count on a model of each device:
#   bash scripts/handheld-cost.sh --bundle   # the SD card bundle's programs (scripts/bundle.sh) as each
#                                            # device runs them: program x device, and what the
#                                            # handheld layer's copy costs a shown pixel
#   bash scripts/handheld-cost.sh --check    # the same counts; fails where a program's cycles on a
#                                            # device rise over 2 % above bench/handheld/cost.txt
#   bash scripts/handheld-cost.sh --record   # the --bundle table, and its cycles into cost.txt
#   bash scripts/handheld-cost.sh            # the Release frame driver (bench/fx_frames): each
#                                            # program's frame, the same frame by its separate passes
#                                            # and its plain loop, on the F100/F200 model; x86 instructions
#
# The programs run under qemu-arm with our plugin (bench/handheld/cost_plugin.c),
# which counts the instructions executed and runs every data access through
# the device's data cache, write buffer and memory bus; frame-buffer memory
# is uncached, so each store there is a bus write. The devices:
#   F100/F200: panel 320x240x16, ARM920T (qemu's ti925t core) at 200 MHz,
#              16 KB data cache, 64 ways of 32-byte lines
#   Wiz:       panel 320x240x16, ARM926EJ-S (arm926) at 533 MHz, 16 KB, 4 ways
#   Caanoo:    panel 320x240x24, ARM926EJ-S at 533 MHz, 16 KB, 4 ways
# Both caches fill lines on read misses only. Memory takes the same time on
# every device (FX_FILL_NS, FX_WRITE_NS, FX_CASTOUT_NS: a line fill 150 ns,
# a single write 40 ns, writing a dirty line back 110 ns), in core cycles at
# the device's clock; the write buffer has 4 entries, and the frame buffer's
# stores go through it (FX_FRAME_BUFFER=unbuffered: each waits for its
# write instead). docs/performance.md says why.
# Frames/s = clock / cycles per frame.
#
# The bundle's programs draw on SDL's dummy driver with FX_PANEL set to the
# device's panel, so the handheld layer shows their screens as on the
# device. gdb, through qemu's debugger stub, names SDL's screen (the frame
# buffer on a device) to the plugin at the first update, marks the counts at
# updates 3 and 3 + N (FX_COST_FRAMES, default 4) and then pushes SDL_QUIT;
# the difference over N is one frame. driftfx's seed is fixed at srand.
set -euo pipefail
cd "$(dirname "$0")/.."

mode=table
case "${1:-}" in
  "") ;;
  --check) mode=check ;;
  --record) mode=record ;;
  --bundle) mode=bundle ;;
  *) echo "usage: $0 [--bundle | --check | --record]" >&2; exit 2 ;;
esac
frames=${FX_COST_FRAMES:-4}
warm_up=3
fill_ns=${FX_FILL_NS:-150}
write_ns=${FX_WRITE_NS:-40}
castout_ns=${FX_CASTOUT_NS:-110}
frame_buffer=${FX_FRAME_BUFFER:-buffered}
tolerance_percent=2
recorded=bench/handheld/cost.txt

# key, name, panel (FX_PANEL), qemu core, clock in MHz, cache SIZE:WAYS:LINE
devices=(
  "f100 F100/F200 320x240x16 ti925t 200 16384:64:32"
  "wiz Wiz 320x240x16 arm926 533 16384:4:32"
  "caanoo Caanoo 320x240x24 arm926 533 16384:4:32"
)
# The plugin's arguments for a clock in MHz and a cache.
plugin_arguments() {
  awk -v mhz="$1" -v cache="$2" -v f="$fill_ns" -v w="$write_ns" -v c="$castout_ns" -v fb="$frame_buffer" \
    'function cycles(ns) { return int(ns * mhz / 1000 + 0.5) }
     BEGIN { printf "cache=%s,allocate=read,buffer=4,costs=%d:%d:%d,frame_buffer=%s", cache, cycles(f), cycles(w),
             cycles(c), fb }'
}

extra=(gcc-arm-linux-gnueabi g++-arm-linux-gnueabi qemu-user mmdebstrap)
case $mode in
  table) extra+=(valgrind) ;;
  *) extra+=(gdb-multiarch zip) ;;
esac
bash scripts/deps.sh "${extra[@]}"

plugin=build-handheld-arm-release/fxcost_plugin.so
mkdir -p build-handheld-arm-release
if [ ! -f "$plugin" ] || [ bench/handheld/cost_plugin.c -nt "$plugin" ]; then
  cc -O2 -Wall -Wextra -shared -fPIC -o "$plugin" bench/handheld/cost_plugin.c
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The plugin's line of the given kind ("mark" or "exit") as
# "insns reads writes fills uncached_reads bus_writes frame_buffer_writes castouts cycles".
counts_of() {
  awk -v kind="$1" '$1 == kind { print $3, $5, $7, $9, $11, $13, $15, $17, $19 }' "$2"
}

# Per-frame figures from two count lines over n frames, at a clock in MHz:
# "instructions misses bus_writes castouts cycles fps".
per_frame() {
  awk -v n="$3" -v mhz="$4" -v a="$1" -v b="$2" 'BEGIN {
    split(a, x, " "); split(b, y, " ")
    for (i = 1; i <= 9; i++) d[i] = (y[i] - x[i]) / n
    printf "%d %d %d %d %d %.1f\n", d[1], d[4] + d[5], d[6], d[8], d[9], mhz * 1e6 / d[9]
  }'
}

# ---- the bundle's programs, device by device ----

# One frame of the bundle's program on a device ("none": no panel, on the
# F100/F200's model), as per_frame gives it.
bundle_frame() {
  local program=$1 key=$2 panel=$3 cpu=$4 mhz=$5 cache=$6
  local name=$program.$key out="$work/$program.$key.log" sock="$work/$program.$key.sock"
  {
    echo "file build-handheld-arm-static/$program/$program"
    echo "target remote $sock"
    [ "$program" = driftfx ] &&
      printf '%s\n' "break *srand" "commands" "silent" "set \$r0 = 4711" "continue" "end"
    echo "break *SDL_UpdateRect"
    echo "continue"
    echo "set \$v = SDL_GetVideoSurface()"
    echo "call (int)write(-7001, \$v->pixels, \$v->pitch * \$v->h)"
    echo "ignore \$bpnum $((warm_up - 2))"
    echo "continue"
    echo "call (int)write(-7002, 0, 0)"
    echo "ignore \$bpnum $((frames - 1))"
    echo "continue"
    echo "call (int)write(-7002, 0, 0)"
    echo "delete"
    echo "set \$e = (unsigned int*)(\$sp - 256)"
    printf '%s\n' "set \$e[0] = 12" "set \$e[1] = 0" "set \$e[2] = 0" "set \$e[3] = 0" "set \$e[4] = 0"
    echo "call (int)SDL_PushEvent(\$e)"
    echo "continue"
  } >"$work/$name.gdb"
  local panel_setting=()
  [ "$panel" = none ] || panel_setting=(FX_PANEL="$panel")
  # Both the emulated program and gdb have a time limit; one that hangs is
  # ended there and named.
  (cd build-handheld-arm/bundle/game/pixelfx && exec timeout -k 10 600 env -i SDL_VIDEODRIVER=dummy \
     "${panel_setting[@]}" qemu-arm -cpu "$cpu" \
     -plugin "$OLDPWD/$plugin,$(plugin_arguments "$mhz" "$cache")" -d plugin -D "$out" -g "$sock" \
     "./$program.gpe" >/dev/null 2>&1) &
  local pid=$! status
  for _ in $(seq 50); do [ -S "$sock" ] && break; sleep 0.1; done
  timeout -k 10 600 gdb-multiarch -batch -nx -x "$work/$name.gdb" >"$work/$name.gdb.log" 2>&1 || status=$?
  [ "${status:-0}" -ne 124 ] && [ "${status:-0}" -ne 137 ] ||
    echo "handheld-cost: gdb-multiarch ($name.gdb) hung: ended at its time limit of 600 s" >&2
  status=0
  wait "$pid" || status=$?
  [ "$status" -ne 124 ] && [ "$status" -ne 137 ] ||
    echo "handheld-cost: $program.gpe on $key under qemu-arm hung: ended at its time limit of 600 s" >&2
  local marks
  marks=$(counts_of mark "$out")
  if [ "$(wc -l <<<"$marks")" -ne 2 ]; then
    echo "handheld-cost: $program on $key gave no counts; gdb said:" >&2
    cat "$work/$name.gdb.log" >&2
    return 1
  fi
  per_frame "$(head -1 <<<"$marks")" "$(tail -1 <<<"$marks")" "$frames" "$mhz"
}

# The pixels the layer shows of a w x h screen on a pw x ph panel: its own
# size when it fits, else the largest of its proportions that fits.
shown_pixels() {
  awk -v w="$1" -v h="$2" -v pw="$3" -v ph="$4" 'BEGIN {
    if (w > pw || h > ph) {
      if (w * ph >= h * pw) { h = int(h * pw / w); w = pw } else { w = int(w * ph / h); h = ph }
    }
    print w * h
  }'
}

if [ "$mode" != table ]; then
  echo "=== build: the SD card bundle (scripts/bundle.sh)" >&2
  bash scripts/bundle.sh >&2
  # The programs' screens, and the copies the layer makes of them.
  declare -A mode_of=([fadefx]="480 272 16" [driftfx]="320 240 16")
  declare -A figures
  printf '%-8s %-10s %12s %9s %10s %9s %12s %7s\n' program device instructions misses "bus writes" \
    castouts cycles "fps" >"$work/table"
  for program in fadefx driftfx; do
    runs=("${devices[@]}")
    [ "$mode" = check ] || runs=("none none none ti925t 200 16384:64:32" "${devices[@]}")
    for device in "${runs[@]}"; do
      read -r key name panel cpu mhz cache <<<"$device"
      figures[$program.$key]=$(bundle_frame "$program" "$key" "$panel" "$cpu" "$mhz" "$cache")
      read -r instr misses writes castouts cycles fps <<<"${figures[$program.$key]}"
      [ "$key" = none ] && name="no panel"
      printf '%-8s %-10s %12d %9d %10d %9d %12d %7s\n' "$program" "$name" "$instr" "$misses" "$writes" \
        "$castouts" "$cycles" "$fps" >>"$work/table"
    done
  done
  echo "per frame on each device's model: 1 cycle an instruction, and the cycles its core waits for memory"
  echo "(line fill ${fill_ns} ns, single write ${write_ns} ns, line write-back ${castout_ns} ns; write buffer of 4;"
  echo " frame buffer $frame_buffer)"
  cat "$work/table"
  if [ "$mode" != check ]; then
    echo "the handheld layer's copy, instructions per shown pixel (the frame's instructions less those without a panel):"
    for program in fadefx driftfx; do
      read -r w h depth <<<"${mode_of[$program]}"
      for device in "${devices[@]}"; do
        read -r key name panel _ <<<"$device"
        IFS=x read -r pw ph pdepth <<<"$panel"
        [ "$w" -gt "$pw" ] || [ "$h" -gt "$ph" ] || [ "$depth" != "$pdepth" ] || continue
        scaled=unscaled
        [ "$w" -le "$pw" ] && [ "$h" -le "$ph" ] || scaled=scaled
        pixels=$(shown_pixels "$w" "$h" "$pw" "$ph")
        awk -v p="$program" -v d="$name" -v c="$depth->$pdepth $scaled" -v a="${figures[$program.$key]%% *}" \
          -v b="${figures[$program.none]%% *}" -v n="$pixels" \
          'BEGIN { printf "  %-8s %-10s %-18s %6d pixels %6.2f\n", p, d, c, n, (a - b) / n }'
      done
    done
  fi
fi

if [ "$mode" = record ]; then
  {
    echo "# Modelled cycles per frame of the bundle's programs on each device, recorded by"
    echo "# scripts/handheld-cost.sh --record (--check fails above +$tolerance_percent %)."
    for program in fadefx driftfx; do
      for device in "${devices[@]}"; do
        read -r key _ <<<"$device"
        read -r _ _ _ _ cycles _ <<<"${figures[$program.$key]}"
        echo "$program $key $cycles"
      done
    done
  } >"$recorded"
  echo "recorded in $recorded"
fi

if [ "$mode" = check ]; then
  passed=0 failed=0
  for program in fadefx driftfx; do
    for device in "${devices[@]}"; do
      read -r key name _ <<<"$device"
      read -r _ _ _ _ cycles _ <<<"${figures[$program.$key]}"
      figure=$(awk -v p="$program" -v d="$key" '$1 == p && $2 == d {print $3}' "$recorded")
      limit=$(( ${figure:-0} + ${figure:-0} * tolerance_percent / 100 ))
      if [ -n "$figure" ] && [ "$cycles" -le "$limit" ]; then
        echo "ok - $program on $name: $cycles cycles a frame, recorded $figure (limit $limit)"
        passed=$((passed + 1))
      else
        echo "not ok - $program on $name: $cycles cycles a frame, over the recorded ${figure:-(none)} + $tolerance_percent %"
        failed=$((failed + 1))
      fi
    done
  done
  echo "handheld-cost: $passed passed, $failed failed"
  [ "$failed" -eq 0 ]
fi
[ "$mode" = table ] || exit 0

# ---- the frame driver: each program's frame, its passes and its plain loop ----
sysroot=$(bash scripts/arm-sysroot.sh)
echo "=== build: ARM frame driver (preset arm-release)" >&2
cmake --preset arm-release >/dev/null
cmake --build --preset arm-release -j 2 --target fx_frames >/dev/null
echo "=== build: x86 frame driver (preset bench)" >&2
cmake --preset bench >/dev/null
cmake --build --preset bench -j 2 --target fx_frames >/dev/null
arm_driver=build-handheld-arm-release/bench/fx_frames

# The plugin's counts at the exit of the frame driver after `count` frames,
# on the F100/F200's model. The frame count is written with four digits, so
# both runs hand the program the same bytes of arguments and environment,
# and its stack lies at the same addresses.
driver_counts() {
  local program=$1 count=$2 out="$work/$1.$2"
  read -r _ _ _ _ mhz cache <<<"${devices[0]}"
  env -i SDL_VIDEODRIVER=dummy qemu-arm -L "$sysroot" -plugin "$plugin,$(plugin_arguments "$mhz" "$cache")" \
    -d plugin -D "$out" "$arm_driver" "$program" "$(printf '%04d' "$count")" >/dev/null
  counts_of exit "$out"
}

# x86 instructions per frame, counted inside fx_run_frames only.
x86_instructions() {
  local program=$1 out="$work/$1.callgrind"
  SDL_VIDEODRIVER=dummy valgrind --tool=callgrind --callgrind-out-file="$out" \
    --collect-atstart=no --toggle-collect=fx_run_frames \
    build-bench/bench/fx_frames "$program" "$frames" >/dev/null 2>"$work/$program.log"
  echo $(( $(awk '/^(summary|totals):/ {print $2; exit}' "$out") / frames ))
}

read -r _ _ _ _ mhz _ <<<"${devices[0]}"
echo "per frame on the F100/F200's model (ARM920T at $mhz MHz), without a panel:"
printf '%-14s %12s %9s %10s %9s %12s %7s %12s\n' program "ARM instr" misses "bus writes" castouts cycles fps \
  "x86 instr"
for program in fadefx fadefx-passes fadefx-plain driftfx driftfx-passes driftfx-plain; do
  read -r instr misses writes castouts cycles fps <<<"$(per_frame "$(driver_counts "$program" "$frames")" \
    "$(driver_counts "$program" $((2 * frames)))" "$frames" "$mhz")"
  printf '%-14s %12d %9d %10d %9d %12d %7s %12d\n' "$program" "$instr" "$misses" "$writes" "$castouts" \
    "$cycles" "$fps" "$(x86_instructions "$program")"
done
