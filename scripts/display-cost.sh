#!/usr/bin/env bash
# What showing the effects costs on a display of a given size: each program
# runs on an X server of its own (Xvfb) at the default 30 frames a second, in
# a window, fullscreen and as a screensaver draws (into the display's whole
# root window, as XSCREENSAVER_WINDOW names it), under both SDLs; the table
# gives the program's own CPU time (user + system, /proc/PID/stat) over the
# measured seconds as a share of one core.
#   bash scripts/display-cost.sh [options] WIDTHxHEIGHTxDEPTH...
#     -s SECONDS   measured seconds per run (15), after 3 s to start
#     -b DIR       a build whose programs run, DIR/driftfx/driftfx and
#                  DIR/fadefx/fadefx (build, the preset desktop, built when
#                  missing); -b again adds a build, measured in turn with the
#                  others, a column each (to compare two versions under the
#                  same load); the pictures and font come from build/run
#     -p PROGRAMS  "driftfx fadefx" (the default), or one of them
#     -m MODES     "window fullscreen screensaver" (the default), or some
#     -l SDLS      "classic compat" (the default), or one of them
#     -e NAME=VALUE  an environment variable for the programs (again for more)
#     -x           also the X server's share over the same seconds, after
#                  the program's ("2.9 % + X 4.1 %")
# for example: bash scripts/display-cost.sh 1920x1080x24 3840x2160x24
# The X server's own time (it copies each frame into its frame buffer) is
# not the program's and is counted only with -x. On a shared machine the figures
# move with its load: compare runs made together.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/sdl.sh
seconds=15 server=0 builds=() extra_env=() programs="driftfx fadefx" modes="window fullscreen screensaver" sdls="classic compat"
while getopts "s:b:p:m:l:e:x" option; do
  case $option in
    s) seconds=$OPTARG ;;
    b) builds+=("$OPTARG") ;;
    p) programs=$OPTARG ;;
    m) modes=$OPTARG ;;
    l) sdls=$OPTARG ;;
    e) extra_env+=("$OPTARG") ;;
    x) server=1 ;;
    *) sed -n '2,24p' "$0" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
[ $# -gt 0 ] || { sed -n '2,24p' "$0" >&2; exit 2; }
bash scripts/deps.sh x11-utils >/dev/null
[ ${#builds[@]} -gt 0 ] || builds=(build)
if [ ! -d build/run ] || [ "${builds[*]}" = build ]; then
  cmake --preset desktop >/dev/null
  cmake --build --preset desktop -j 2 --target fadefx driftfx sample_pictures default_font >/dev/null
fi
for i in "${!builds[@]}"; do builds[i]=$(cd "${builds[i]}" && pwd); done
run_dir=$PWD/build/run
ticks=$(getconf CLK_TCK)

xvfb_pid=""
program_pid=""
stop() {
  [ -n "$program_pid" ] && kill "$program_pid" 2>/dev/null && wait "$program_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  program_pid="" xvfb_pid=""
}
trap stop EXIT

# The program's user + system time in clock ticks.
cpu_ticks() {
  awk '{ sub(/.*\) /, ""); print $12 + $13 }' "/proc/$1/stat"
}

# One run: the share of a core in per cent, in $result.
measure() {
  local screen=$1 program=$2 mode=$3 sdl=$4 build=$5 fd_file display env=("${extra_env[@]}")
  fd_file=$(mktemp)
  Xvfb -displayfd 3 -noreset -nolisten tcp -screen 0 "$screen" 3>"$fd_file" >/dev/null 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 100); do [ -s "$fd_file" ] && break; sleep 0.1; done
  display=":$(head -n1 "$fd_file")"
  rm -f "$fd_file"
  case $mode in
    window) ;;
    fullscreen) env+=(FX_FULLSCREEN=1) ;;
    screensaver) env+=("XSCREENSAVER_WINDOW=$(DISPLAY=$display xwininfo -root | awk '/Window id:/ { print $4 }')") ;;
  esac
  local libs=""
  [ "$sdl" = compat ] && libs=$(sdl_compat_dir)
  # exec all the way: $program_pid is the program itself.
  (cd "$run_dir" && exec env DISPLAY="$display" SDL_VIDEODRIVER=x11 ${libs:+LD_LIBRARY_PATH=$libs} "${env[@]}" \
     "$build/$program/$program" >/dev/null 2>&1) &
  program_pid=$!
  sleep 3
  local pid=$program_pid
  local start end server_start server_end
  result="ended early"
  if start=$(cpu_ticks "$pid" 2>/dev/null); then
    server_start=$(cpu_ticks "$xvfb_pid")
    sleep "$seconds"
    if end=$(cpu_ticks "$pid" 2>/dev/null); then
      server_end=$(cpu_ticks "$xvfb_pid")
      result=$(awk -v d=$((end - start)) -v t="$ticks" -v s="$seconds" 'BEGIN { printf "%.1f %%", 100 * d / t / s }')
      [ "$server" = 1 ] && result+=$(awk -v d=$((server_end - server_start)) -v t="$ticks" -v s="$seconds" \
                                       'BEGIN { printf " + X %.1f %%", 100 * d / t / s }')
    fi
  fi
  stop
}

printf '| display | program | mode |'
for sdl in $sdls; do
  for build in "${builds[@]}"; do
    if [ ${#builds[@]} -gt 1 ]; then printf ' %s, %s |' "$sdl" "$(basename "$build")"; else printf ' %s |' "$sdl"; fi
  done
done
printf '\n|---|---|---|'
for _ in $sdls; do for _ in "${builds[@]}"; do printf -- '---|'; done; done
printf '\n'
for screen in "$@"; do
  for program in $programs; do
    for mode in $modes; do
      printf '| %s | %s | %s |' "$screen" "$program" "$mode"
      for sdl in $sdls; do
        for build in "${builds[@]}"; do
          measure "$screen" "$program" "$mode" "$sdl" "$build"
          printf ' %s |' "$result"
        done
      done
      printf '\n'
    done
  done
done
