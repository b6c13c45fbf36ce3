#!/usr/bin/env bash
# What a frame of each program, of the same frame by its separate passes and
# of its plain loop costs the handheld (ARM920T at 200 MHz, no floating-point
# unit, 16 KB data cache of 64 ways and 32-byte lines, no second level), as a
# count:
#   bash scripts/handheld-cost.sh            # the table, with x86 instructions
#   bash scripts/handheld-cost.sh --check    # the two programs' ARM counts; fails when
#                                            # their cycles rise over 2 % above bench/handheld/cost.txt
#   bash scripts/handheld-cost.sh --record   # the table, and its figures into cost.txt
#   bash scripts/handheld-cost.sh --bundle   # the two programs of the SD card bundle
#                                            # (scripts/bundle.sh), as they are shipped
#
# The Release frame driver (bench/fx_frames) is cross-built for ARM (preset
# arm-release: -march=armv4t -mtune=arm920t) and run under qemu-arm with our
# plugin (bench/handheld/cost_plugin.c), which counts the instructions
# executed and runs every data access of the ARM program through the cache
# model. Each program runs N and 2N frames (FX_COST_FRAMES, default 4); the
# difference over N is one frame without start-up and set-up. Modelled
# cycles = instructions + misses x FX_MISS_CYCLES (default 30, a line fill
# from SDRAM); frames/s = 200 MHz / cycles. x86 instructions come from
# callgrind over the same frames of the x86 Release driver (preset bench).
set -euo pipefail
cd "$(dirname "$0")/.."

mode=table
case "${1:-}" in
  "") ;;
  --check) mode=check ;;
  --record) mode=record ;;
  --bundle) mode=bundle ;;
  *) echo "usage: $0 [--check | --record | --bundle]" >&2; exit 2 ;;
esac
frames=${FX_COST_FRAMES:-4}
miss_cycles=${FX_MISS_CYCLES:-30}
clock_hz=200000000
tolerance_percent=2
recorded=bench/handheld/cost.txt
# Each program, the same frame by its separate passes (as the program made
# it before its frame became one pass), and its plain loop.
programs=(fadefx fadefx-passes fadefx-plain driftfx driftfx-passes driftfx-plain)

extra=(gcc-arm-linux-gnueabi g++-arm-linux-gnueabi qemu-user mmdebstrap)
case $mode in
  bundle) extra+=(gdb-multiarch) ;;
  check) ;;
  *) extra+=(valgrind) ;;
esac
bash scripts/deps.sh "${extra[@]}"
sysroot=$(bash scripts/arm-sysroot.sh)

plugin=build-handheld-arm-release/fxcost_plugin.so
mkdir -p build-handheld-arm-release
if [ ! -f "$plugin" ] || [ bench/handheld/cost_plugin.c -nt "$plugin" ]; then
  cc -O2 -Wall -Wextra -shared -fPIC -o "$plugin" bench/handheld/cost_plugin.c
fi
if [ "$mode" = bundle ]; then
  echo "=== build: the SD card bundle (scripts/bundle.sh)" >&2
  bash scripts/bundle.sh >&2
else
  echo "=== build: ARM frame driver (preset arm-release)" >&2
  cmake --preset arm-release >/dev/null
  cmake --build --preset arm-release -j 2 --target fx_frames >/dev/null
fi
arm_driver=build-handheld-arm-release/bench/fx_frames
if [ "$mode" != check ] && [ "$mode" != bundle ]; then
  echo "=== build: x86 frame driver (preset bench)" >&2
  cmake --preset bench >/dev/null
  cmake --build --preset bench -j 2 --target fx_frames >/dev/null
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The plugin's counts for `program` over `count` frames, as
# "insns reads writes read_misses write_misses". The frame count is written
# with four digits, so both runs hand the program the same bytes of
# arguments and environment, and its stack lies at the same addresses.
arm_counts() {
  local program=$1 count=$2 out="$work/$1.$2"
  env -i SDL_VIDEODRIVER=dummy qemu-arm -L "$sysroot" -plugin "$plugin" -d plugin -D "$out" \
    "$arm_driver" "$program" "$(printf '%04d' "$count")" >/dev/null
  awk '/^insns/ {print $2, $4, $6, $8, $10}' "$out"
}

# The same counts for the bundle's static program, which draws until it is
# told to quit: gdb (through qemu's debugger stub) pushes SDL_QUIT at its
# update number count + 1, and fixes driftfx's seed as time() would give it.
# Both runs end alike, so the difference is frames only.
bundle_counts() {
  local program=$1 count=$2 out="$work/$1.$2" sock="$work/$1.$2.sock"
  {
    echo "file build-handheld-arm-static/$program/$program"
    echo "target remote $sock"
    [ "$program" = driftfx ] &&
      printf '%s\n' "break *srand" "commands" "silent" "set \$r0 = 4711" "continue" "end"
    echo "break *SDL_UpdateRect"
    echo "ignore \$bpnum $count"
    echo "continue"
    echo "delete"
    echo "set \$e = (unsigned int*)(\$sp - 256)"
    printf '%s\n' "set \$e[0] = 12" "set \$e[1] = 0" "set \$e[2] = 0" "set \$e[3] = 0" "set \$e[4] = 0"
    echo "call (int)SDL_PushEvent(\$e)"
    echo "continue"
  } >"$work/$program.$count.gdb"
  (cd build-handheld-arm/bundle && exec env -i SDL_VIDEODRIVER=dummy qemu-arm -cpu ti925t -plugin "$OLDPWD/$plugin" \
     -d plugin -D "$out" -g "$sock" "./$program.gpe" >/dev/null 2>&1) &
  local pid=$!
  for _ in $(seq 50); do [ -S "$sock" ] && break; sleep 0.1; done
  gdb-multiarch -batch -nx -x "$work/$program.$count.gdb" >"$work/$program.$count.log" 2>&1
  wait "$pid"
  awk '/^insns/ {print $2, $4, $6, $8, $10}' "$out"
}

# x86 instructions per frame, counted inside fx_run_frames only.
x86_instructions() {
  local program=$1 out="$work/$1.callgrind"
  SDL_VIDEODRIVER=dummy valgrind --tool=callgrind --callgrind-out-file="$out" \
    --collect-atstart=no --toggle-collect=fx_run_frames \
    build-bench/bench/fx_frames "$program" "$frames" >/dev/null 2>"$work/$program.log"
  echo $(( $(awk '/^(summary|totals):/ {print $2; exit}' "$out") / frames ))
}

# The check and the bundle count the two programs alone.
counts=arm_counts
[ "$mode" = check ] && programs=(fadefx driftfx)
[ "$mode" = bundle ] && programs=(fadefx driftfx) counts=bundle_counts
declare -A cycles
printf '%-14s %14s %12s %14s %9s' program "ARM instr" "D-misses" cycles "fps" >"$work/table"
[ "$mode" = check ] || [ "$mode" = bundle ] || printf ' %14s' "x86 instr" >>"$work/table"
printf '\n' >>"$work/table"
for program in "${programs[@]}"; do
  read -r i1 _ _ rm1 wm1 <<<"$($counts "$program" "$frames")"
  read -r i2 _ _ rm2 wm2 <<<"$($counts "$program" $((2 * frames)))"
  instr=$(( (i2 - i1) / frames ))
  misses=$(( (rm2 + wm2 - rm1 - wm1) / frames ))
  total=$(( instr + misses * miss_cycles ))
  cycles[$program]=$total
  fps=$(awk -v c="$total" -v hz="$clock_hz" 'BEGIN { printf "%.1f", hz / c }')
  printf '%-14s %14d %12d %14d %9s' "$program" "$instr" "$misses" "$total" "$fps" >>"$work/table"
  [ "$mode" = check ] || [ "$mode" = bundle ] || printf ' %14d' "$(x86_instructions "$program")" >>"$work/table"
  printf '\n' >>"$work/table"
done
echo "per frame on the handheld model: 1 cycle per ARM instruction + $miss_cycles per data-cache miss, at 200 MHz"
cat "$work/table"

if [ "$mode" = record ]; then
  {
    echo "# Modelled cycles per frame on the handheld, recorded by scripts/handheld-cost.sh --record"
    echo "# (ARM instructions + $miss_cycles x data-cache misses; --check fails above +$tolerance_percent %)."
    for program in fadefx driftfx; do echo "$program ${cycles[$program]}"; done
  } >"$recorded"
  echo "recorded in $recorded"
fi

if [ "$mode" = check ]; then
  passed=0 failed=0
  for program in fadefx driftfx; do
    figure=$(awk -v p="$program" '$1 == p {print $2}' "$recorded")
    limit=$(( figure + figure * tolerance_percent / 100 ))
    if [ -n "$figure" ] && [ "${cycles[$program]}" -le "$limit" ]; then
      echo "ok - $program: ${cycles[$program]} cycles a frame, recorded $figure (limit $limit)"
      passed=$((passed + 1))
    else
      echo "not ok - $program: ${cycles[$program]} cycles a frame, over the recorded ${figure:-(none)} + $tolerance_percent %"
      failed=$((failed + 1))
    fi
  done
  echo "handheld-cost: $passed passed, $failed failed"
  [ "$failed" -eq 0 ]
fi
