#!/usr/bin/env bash
# Makes the files for the handheld's SD card: build-handheld-arm/bundle/ and
# build-handheld-arm/pixelfx-arm.zip (the same files in a folder pixelfx/):
# fadefx.gpe and driftfx.gpe, statically linked ARM programs, with the sample
# pictures, font.mxf and README.txt.
#
# The programs are built by the preset bundle (build-handheld-arm-static/)
# against an SDL 1.2 made from Debian's source by scripts/build-sdl.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

sdl=$(bash scripts/build-sdl.sh armel-static)
static=build-handheld-arm-static
cmake --preset bundle -DFX_SDL_PREFIX="$sdl" >/dev/null
cmake --build "$static" -j "$jobs" --target fadefx driftfx sample_pictures default_font

out=build-handheld-arm/bundle
zip=build-handheld-arm/pixelfx-arm.zip
rm -rf "$out" "$zip"
mkdir -p "$out"
for program in fadefx driftfx; do
  arm-linux-gnueabi-strip -o "$out/$program.gpe" "$static/$program/$program"
done
cp "$static"/run/{quenbrel,img1,img2,img3,img4}.bmp "$static/run/font.mxf" handheld/README.txt "$out/"

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
cp -a "$out" "$stage/pixelfx"
(cd "$stage" && zip -qrX pixelfx.zip pixelfx)
mv "$stage/pixelfx.zip" "$zip"
echo "bundle: $out/ and $zip ($(stat -c %s "$zip") bytes)"
