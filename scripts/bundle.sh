#!/usr/bin/env bash
# Makes the files for the handheld's SD card: build-handheld-arm/bundle/ and
# build-handheld-arm/pixelfx-arm.zip (the same files in a folder pixelfx/):
# fadefx.gpe and driftfx.gpe, static ARMv4T programs for the whole GP2X
# family (F100/F200, Wiz, Caanoo), with the sample pictures, font.mxf and
# README.txt.
#
# The programs are built by the preset bundle (build-handheld-arm-static/,
# cmake/gp2x-armv4t.cmake: musl with the old system-call entry, see
# scripts/gp2x-toolchain.sh) against an SDL 1.2 made from Debian's source by
# scripts/build-sdl.sh gp2x. That toolchain has no C++ runtime for the tools,
# so the pictures and the font come from the ARM build (preset arm), whose
# tools make the same bytes as on any machine.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

sdl=$(bash scripts/build-sdl.sh gp2x)
static=build-handheld-arm-static
cmake --preset bundle -DFX_SDL_PREFIX="$sdl" >/dev/null
cmake --build "$static" -j "$jobs" --target fadefx driftfx
arm=build-handheld-arm
cmake --preset arm >/dev/null
cmake --build "$arm" -j "$jobs" --target sample_pictures default_font

out=$arm/bundle
zip=$arm/pixelfx-arm.zip
rm -rf "$out" "$zip"
mkdir -p "$out"
for program in fadefx driftfx; do
  arm-linux-gnueabi-strip -o "$out/$program.gpe" "$static/$program/$program"
done
cp "$arm"/run/{quenbrel,img1,img2,img3,img4}.bmp "$arm/run/font.mxf" handheld/README.txt "$out/"

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
cp -a "$out" "$stage/pixelfx"
(cd "$stage" && zip -qrX pixelfx.zip pixelfx)
mv "$stage/pixelfx.zip" "$zip"
echo "bundle: $out/ and $zip ($(stat -c %s "$zip") bytes; $(stat -c '%n %s bytes' "$out"/*.gpe | sed "s|$out/||" | paste -sd, | sed 's/,/, /g'))"
