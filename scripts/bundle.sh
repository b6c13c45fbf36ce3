#!/usr/bin/env bash
# Makes the files for the handheld's SD card, laid out for the card's root:
# build-handheld-arm/bundle/game/ and build-handheld-arm/pixelfx-arm.zip
# (the same game/ folder, to unzip at the root of the card):
#
#   game/pixelfx/           fadefx.gpe and driftfx.gpe, static ARMv4T programs
#                           for the whole GP2X family (F100/F200, Wiz,
#                           Caanoo), the sample pictures, font.mxf, README.txt;
#                           beside each NAME.gpe the F100/F200 menu's icon
#                           NAME.png (32 x 32), and the Wiz/Caanoo launcher's
#                           NAME-icon.png (26 x 26) and NAME-title.png (305 x 57)
#   game/fadefx.ini,        the Wiz/Caanoo launcher's entries, whose paths are
#   game/driftfx.ini        relative to game/
#
# The programs are built by the preset bundle (build-handheld-arm-static/,
# cmake/gp2x-armv4t.cmake: musl with the old system-call entry, see
# scripts/gp2x-toolchain.sh) against an SDL 1.2 made from Debian's source by
# scripts/build-sdl.sh gp2x. That toolchain has no C++ runtime for the tools,
# so the pictures, the font and the menus' pictures (tools/menuart) come
# from the ARM build (preset arm), whose tools make the same bytes as on any
# machine.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

sdl=$(bash scripts/build-sdl.sh gp2x)
static=build-handheld-arm-static
cmake --preset bundle -DFX_SDL_PREFIX="$sdl" >/dev/null
cmake --build "$static" -j "$jobs" --target fadefx driftfx
arm=build-handheld-arm
cmake --preset arm >/dev/null
cmake --build "$arm" -j "$jobs" --target sample_pictures default_font menu_pictures

out=$arm/bundle
zip=$arm/pixelfx-arm.zip
folder=pixelfx
rm -rf "$out" "$zip"
mkdir -p "$out/game/$folder"
for program in fadefx driftfx; do
  arm-linux-gnueabi-strip -o "$out/game/$folder/$program.gpe" "$static/$program/$program"
  cp "$arm/menu/$program.png" "$arm/menu/$program-icon.png" "$arm/menu/$program-title.png" "$out/game/$folder/"
  printf '%s\n' '[info]' "name=\"$program\"" "path=\"/$folder/$program.gpe\"" \
    "icon=\"/$folder/$program-icon.png\"" "title=\"/$folder/$program-title.png\"" >"$out/game/$program.ini"
done
cp "$arm"/run/{quenbrel,img1,img2,img3,img4}.bmp "$arm/run/font.mxf" handheld/README.txt "$out/game/$folder/"

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
(cd "$out" && zip -qrX "$stage/card.zip" game)
mv "$stage/card.zip" "$zip"
echo "bundle: $out/game/ and $zip ($(stat -c %s "$zip") bytes; $(stat -c '%n %s bytes' "$out/game/$folder"/*.gpe |
  sed "s|$out/game/$folder/||" | paste -sd, | sed 's/,/, /g'))"
