#!/usr/bin/env bash
# Builds what it runs if needed, then shows an effect:
#   bash scripts/run.sh [fadefx|driftfx] [PICTURE...]
#   bash scripts/run.sh --help     (or -h: the usage, programs and settings)
# Without pictures the programs run in build/run, which holds the sample
# pictures and the font; driftfx's snapshots (tovi1.bmp, ...) land there too.
# Pictures of your own, in any format ImageMagick reads (one for fadefx, one
# to four for driftfx, used in turn for img1.bmp to img4.bmp), are each made
# into a 24-bit BMP of the program's screen size, scaled to cover it and
# centred, in a run folder of their own: build/run-pictures, or FX_PICTURES_DIR.
# The program runs there (its snapshots land there too); your files are only
# read. Without a display (neither DISPLAY nor WAYLAND_DISPLAY set) the
# recorder renders FX_FRAMES frames (90) of the effect into PNG frames and a
# GIF instead, and says where they are.
# FX_BUILD_DIR=DIR runs the programs of that build as they are, without
# installing or building anything (the tests run this script so).
set -euo pipefail
here=$PWD
cd "$(dirname "$0")/.."
source scripts/sdl.sh
usage() {
  echo "usage: bash scripts/run.sh [fadefx|driftfx] [PICTURE...]" >&2
  echo "       bash scripts/run.sh --help" >&2
  exit 2
}
help() {
  cat <<'TEXT'
usage: bash scripts/run.sh [fadefx|driftfx] [PICTURE...]
       bash scripts/run.sh --help

Builds what it runs (the program, the sample pictures, driftfx's font, and the
recorder when there is no display) with the CMake preset "desktop" into
build/, then shows the effect in a window. Without a display (neither DISPLAY
nor WAYLAND_DISPLAY set) it records the effect into PNG frames and a GIF.

programs:
  fadefx [PICTURE]       fades a picture onto a 480 x 272 screen until a key
                         (default: the sample quenbrel.bmp)
  driftfx [PICTURE...]   mixes one to four pictures into a canvas that drifts
                         in colour, 320 x 240 (default: img1.bmp to img4.bmp);
                         A, B, X drift colour, Space snapshot, Escape quit
  PICTURE is any file ImageMagick reads, made into a BMP of the screen's size.

settings (environment):
  FX_FPS=N             window frames a second, 0 to 1000, 0 unpaced (default 30)
  FX_SCALE=N           window enlargement, 1 to 32 (default: the largest fitting 80 % of the display)
  FX_FULLSCREEN=1      start fullscreen (F11 or Alt+Enter switches)
  FX_SDL=classic       run on classic SDL 1.2 instead of sdl12-compat
  FX_FRAMES=N          frames recorded when there is no display (default 90)
  FX_PICTURES_DIR=DIR  run folder for your own pictures (default build/run-pictures)
  FX_BUILD_DIR=DIR     run the programs of that build as they are, building and installing nothing
TEXT
  exit 0
}
case "${1:-}" in
  -h|--help) help ;;
esac
program=${1:-fadefx}
case "$program" in
  fadefx) size=480x272 most=1 ;;
  driftfx) size=320x240 most=4 ;;
  *) usage ;;
esac
pictures=()
for picture in "${@:2}"; do
  case "$picture" in
    /*) pictures+=("$picture") ;;
    *) pictures+=("$here/$picture") ;;
  esac
done
if [ ${#pictures[@]} -gt "$most" ]; then
  echo "run.sh: $program takes at most $most picture(s)" >&2
  usage
fi

if [ -n "${FX_BUILD_DIR:-}" ]; then
  build=$(cd "$FX_BUILD_DIR" && pwd)
else
  bash scripts/deps.sh
  cmake --preset desktop >/dev/null
  # Only what this run needs (run_<program>, record_<program> with the
  # recorder: CMakeLists.txt); the test command builds everything.
  target=run_$program
  if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then target=record_$program; fi
  cmake --build --preset desktop -j "$(nproc)" --target "$target"
  build=$PWD/build
fi
run_dir=$build/run
out=$build/recordings/$program
program_args=()

# Your pictures: 24-bit BMPs (BMP3, the form both SDL implementations read)
# of the screen's size, each written under a temporary name and then moved
# into place.
if [ ${#pictures[@]} -gt 0 ]; then
  magick=$(command -v magick || command -v convert || true)
  if [ -z "$magick" ]; then
    echo "run.sh: ImageMagick is needed to take pictures (bash scripts/deps.sh installs it)" >&2
    exit 1
  fi
  run_dir=${FX_PICTURES_DIR:-$build/run-pictures}
  mkdir -p "$run_dir"
  run_dir=$(cd "$run_dir" && pwd)
  out=$run_dir/recording
  if [ "$program" = fadefx ]; then
    names=(picture.bmp)
    program_args=(picture.bmp)
  else
    names=(img1.bmp img2.bmp img3.bmp img4.bmp)
    if [ -f "$build/run/font.mxf" ]; then cp "$build/run/font.mxf" "$run_dir/"; fi
  fi
  for i in "${!names[@]}"; do
    picture=${pictures[i % ${#pictures[@]}]}
    made=$run_dir/.${names[i]}.part
    # [0]: the first frame or page; -auto-orient: a photo the way it was
    # taken; transparent parts on black.
    if ! "$magick" "${picture}[0]" -auto-orient -background black -alpha remove -alpha off \
         -resize "${size}^" -gravity center -extent "$size" -type TrueColor -depth 8 "BMP3:$made"; then
      rm -f "$made"
      echo "run.sh: cannot make a picture of $picture" >&2
      exit 1
    fi
    mv -f "$made" "$run_dir/${names[i]}"
  done
  echo "Pictures for $program: ${names[*]} in $run_dir"
fi

# SDL 1.2 implementation: sdl12-compat unless FX_SDL=classic. Its BMP loader
# refuses every malformed picture the tests throw at it, where classic SDL
# 1.2.15 hands over pictures of negative height or odd depths (see
# docs/hostile-input.md).
sdl=compat
[ "${FX_SDL:-}" = classic ] && sdl=classic

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  rm -rf "$out"
  echo "No display: recording $program instead of opening a window."
  recorder_args=(--frames "${FX_FRAMES:-90}" --out "$out")
  if [ ${#program_args[@]} -gt 0 ]; then recorder_args+=(--picture "${program_args[0]}"); fi
  (cd "$run_dir" && with_sdl "$sdl" "$build/tools/recorder/recorder" "$program" "${recorder_args[@]}")
  echo "Recording: $out (frame0001.png .., $program.gif)"
  exit 0
fi

echo "Running $program in $run_dir"
if [ "$program" = driftfx ]; then
  echo "Keys: A red, B green, X blue drift; Space or Tab snapshot (saved in $run_dir); Enter or Escape quit; F11 fullscreen"
else
  echo "F11 switches to fullscreen; any other key, or closing the window, ends it"
fi
cd "$run_dir"
with_sdl "$sdl" "$build/$program/$program" "${program_args[@]}"
