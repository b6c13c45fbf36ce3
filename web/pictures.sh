#!/usr/bin/env bash
# The web site's pictures, made from the programs' own frames and sample
# pictures (run by the native build's target web_pictures):
#
#   web/pictures.sh RECORDER RUN_DIR OUT_DIR
#
# Into OUT_DIR:
#   share.png            1200 x 630, the preview that a shared link shows:
#                        fadefx's 20th frame and driftfx's 5th (seed 1) side
#                        by side, each enlarged 1.5 times with sharp pixels
#   icon-192.png, icon-512.png   the app's icons: the middle of driftfx's
#                        5th frame, 96 x 96 pixels enlarged twice and
#                        128 x 128 enlarged 4 times (sharp pixels, which
#                        also keeps the files small)
#   icon-maskable-512.png        its middle 96 x 96 enlarged 3 times on
#                        black: 288 x 288, which the circle of 80 % of the
#                        icon that a launcher's mask always shows holds
#   icon-180.png, icon-32.png    for iOS's home screen (apple-touch-icon)
#                        and the browser's tab
#   img1.webp .. img4.webp, quenbrel.webp   the sample pictures as lossless
#                        WebP files: the page expands each into the very
#                        bytes of its BMP file (web/site/page.js)
set -euo pipefail
recorder=$1 run=$2 out=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"
(cd "$run" && "$recorder" fadefx --frames 20 --out "$work/fadefx" >/dev/null \
   && "$recorder" driftfx --frames 5 --seed 1 --out "$work/driftfx" >/dev/null)
fade=$work/fadefx/frame0020.png drift=$work/driftfx/frame0005.png

# -strip: no time stamps, so the same frames give the same bytes.
convert \( "$fade" -filter point -resize 150% \) \( "$drift" -filter point -resize 150% \) +append \
  -background black -gravity center -extent 1200x630 -strip -define png:compression-level=9 "PNG24:$out/share.png"
# middle CROP SIZE NAME [OPTIONS]: the frame's middle CROP x CROP enlarged to SIZE x SIZE.
middle() { convert "$drift" -gravity center -crop "$1x$1+0+0" +repage -filter point -resize "$2x$2" "${@:4}" \
             -strip -define png:compression-level=9 "PNG24:$out/$3"; }
middle 96 192 icon-192.png
middle 90 180 icon-180.png
middle 128 512 icon-512.png
middle 96 288 icon-maskable-512.png -background black -gravity center -extent 512x512
convert "$drift" -gravity center -crop 96x96+0+0 +repage -resize 32x32 -strip "PNG24:$out/icon-32.png"
for picture in img1 img2 img3 img4 quenbrel; do
  convert "$run/$picture.bmp" -define webp:lossless=true -define webp:method=6 -define webp:exact=true \
    "$out/$picture.webp"
done
