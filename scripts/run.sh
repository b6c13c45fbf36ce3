#!/usr/bin/env bash
# Builds if needed, then shows an effect: bash scripts/run.sh [fadefx|driftfx]
# The programs run in build/run, which holds the sample pictures and the
# font; driftfx's snapshots (tovi1.bmp, ...) land there too. Without a
# display (neither DISPLAY nor WAYLAND_DISPLAY set) the recorder renders the
# effect into PNG frames and a GIF instead, and says where they are.
set -euo pipefail
cd "$(dirname "$0")/.."
program=${1:-fadefx}
case "$program" in
  fadefx|driftfx) ;;
  *) echo "usage: bash scripts/run.sh [fadefx|driftfx]" >&2; exit 2 ;;
esac
bash scripts/deps.sh
cmake -S . -B build >/dev/null
cmake --build build -j "$(nproc)"
run_dir=$PWD/build/run
# SDL 1.2 implementation: sdl12-compat unless FX_SDL=classic. Its BMP loader
# refuses every malformed picture the tests throw at it, where classic SDL
# 1.2.15 hands over pictures of negative height or odd depths (see README,
# Hostile input).
if [ "${FX_SDL:-compat}" != classic ]; then
  compat_dir=$(bash scripts/sdl-compat-dir.sh)
  export LD_LIBRARY_PATH="$compat_dir${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}"
fi

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  out=$PWD/build/recordings/$program
  rm -rf "$out"
  echo "No display: recording $program instead of opening a window."
  (cd "$run_dir" && ../tools/recorder/recorder "$program" --frames 90 --out "$out")
  echo "Pictures: $out (frame0001.png .. frame0090.png, $program.gif)"
  exit 0
fi

echo "Running $program in $run_dir"
if [ "$program" = driftfx ]; then
  echo "Keys: A red, B green, X blue drift; Space or Tab snapshot (saved in $run_dir); Enter or Escape quit; F11 fullscreen"
else
  echo "F11 switches to fullscreen; any other key, or closing the window, ends it"
fi
cd "$run_dir"
exec "../$program/$program"
