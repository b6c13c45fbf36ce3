#!/usr/bin/env bash
# Makes the PortMaster port: build-portmaster/pixelfx.zip, laid out as
# PortMaster's release zips are (to unzip into the firmware's ports folder),
# and the same files unpacked in build-portmaster/port/:
#
#   Fadefx.sh, Driftfx.sh       the launchers (portmaster/port/launcher.sh)
#   pixelfx/                    fadefx.aarch64, driftfx.aarch64, the sample
#                               pictures, font.mxf, libs.aarch64/libSDL-1.2.so.0
#                               (scripts/portmaster-sdl.sh), licenses/,
#                               port.json, README.md, gameinfo.xml and
#                               screenshot.png (640 x 480: driftfx's own frame
#                               on a 640 x 480 panel, under qemu-aarch64)
#
# The programs are the preset portmaster's (cmake/portmaster.cmake); the
# pictures and the font come from the desktop build (build/), whose tools
# make the same bytes as on any machine. The last line names the zip.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
bash scripts/deps.sh qemu-user zip unzip patchelf mmdebstrap >&2

sysroot=$(bash scripts/portmaster-sysroot.sh)
sdl=$(bash scripts/portmaster-sdl.sh)
build=build-portmaster
cmake --preset portmaster >/dev/null
cmake --build "$build" -j "$jobs" --target fadefx driftfx fxhook >&2
cmake --preset desktop >/dev/null
cmake --build build -j "$jobs" --target sample_pictures default_font >&2
toolchain=$(sed -n 's/^FX_PORTMASTER_TOOLCHAIN:PATH=//p' "$build/CMakeCache.txt")

out=$build/port
zip=$build/pixelfx.zip
rm -rf "$out" "$zip"
game=$out/pixelfx
mkdir -p "$game/libs.aarch64" "$game/licenses"
for program in fadefx driftfx; do
  "$toolchain/bin/aarch64-linux-gnu-strip" -o "$game/$program.aarch64" "$build/$program/$program"
  title=${program^}
  sed -e "s/@PROGRAM@/$program/g" -e "s/@TITLE@/$title/g" portmaster/port/launcher.sh >"$out/$title.sh"
done
cp build/run/{quenbrel,img1,img2,img3,img4}.bmp build/run/font.mxf "$game/"
cp portmaster/port/{port.json,README.md,gameinfo.xml} "$game/"
cp "$sdl/libSDL-1.2.so.0" "$game/libs.aarch64/"
cp LICENSE "$game/licenses/LICENSE.pixelfx.txt"
cp "$sdl/LICENSE.sdl12-compat.txt" portmaster/port/LICENSE.font.txt "$game/licenses/"

# The screenshot: driftfx on a 640 x 480 panel as the port shows it, its
# 60th frame, from SDL 2's dummy display (which saves every frame it shows);
# time() fixed by the test hook so that the picture is the same every time.
shots=$(mktemp -d)
trap 'rm -rf "$shots"' EXIT
cp "$game"/*.bmp "$game/font.mxf" "$shots/"
root=$PWD
(cd "$shots" && timeout 120 qemu-aarch64 -L "$sysroot" -E LD_LIBRARY_PATH="$root/$game/libs.aarch64" \
   -E LD_PRELOAD="$root/$build/portmaster/libfxhook.so" -E FXHOOK_TIME=1 -E FXHOOK_MAX_POLLS=60 \
   -E SDL_VIDEODRIVER=dummy -E SDL_VIDEO_DUMMY_SAVE_FRAMES=1 -E FX_PANEL=640x480x16 -E FX_FPS=0 \
   "$root/$game/driftfx.aarch64" >/dev/null 2>&1) || [ $? -eq 98 ] ||
  { echo "portmaster.sh: driftfx under qemu-aarch64 failed or hung (120 s)" >&2; exit 1; }
last=$(ls "$shots"/SDL_window1-*.bmp | tail -1)
convert "$last" -strip "PNG24:$game/screenshot.png"

chmod 644 "$out"/*.sh "$game"/*.* "$game"/libs.aarch64/* "$game"/licenses/*
chmod 755 "$game"/*.aarch64
(cd "$out" && zip -qrX "$root/$zip" Fadefx.sh Driftfx.sh pixelfx)
echo "portmaster: $zip ($(stat -c %s "$zip") bytes)"
