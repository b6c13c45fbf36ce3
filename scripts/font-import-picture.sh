#!/usr/bin/env bash
# Remakes docs/font-import.png: a few of Debian's X11 bitmap fonts
# (xfonts-base, converted to BDF with pcf2bdf) imported with fonttool bdf2mxf
# both ways, --placement=box and the default spaced placement, and drawn with
# draw_text; the captions are in the default font.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake -S . -B build >/dev/null
cmake --build build -j "$(nproc)" --target fonttool fontpicture default_font >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fonts=/usr/share/fonts/X11/misc
pairs=()
for font in 6x13-ISO8859-1 9x15B-ISO8859-1 10x20-ISO8859-1 12x24; do
  short=${font%-ISO8859-1}
  pcf2bdf -o "$work/$short.bdf" "$fonts/$font.pcf.gz"
  build/tools/fonttool/fonttool bdf2mxf "$work/$short.bdf" "$work/$short-box.mxf" --placement=box
  build/tools/fonttool/fonttool bdf2mxf "$work/$short.bdf" "$work/$short.mxf"
  pairs+=("$short before (bdf2mxf --placement=box)" "$work/$short-box.mxf"
          "$short after (bdf2mxf)" "$work/$short.mxf")
done
build/tools/fontpicture/fontpicture docs/font-import.png build/run/font.mxf 2 \
  'Loading...The quick brown fox\njumps over 12 lazy dogs.' "${pairs[@]}"
echo "docs/font-import.png"
