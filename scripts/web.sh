#!/usr/bin/env bash
# Builds both programs for the web into build-web/site/: SDL 1.2 compiled for
# the web (scripts/build-sdl.sh web, cached), the default font (build/run)
# and the site's pictures (build/web-pictures: the samples as lossless WebP,
# the share preview and the app's icons, made by the recorder from the
# programs' own frames) from the native build, then the web preset.
# Serve the folder with: python3 -m http.server --bind 127.0.0.1 -d build-web/site
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh emscripten
sdl=$(bash scripts/build-sdl.sh web)
cmake -S . -B build >/dev/null
cmake --build build -j 2 --target default_font web_pictures
cmake --preset web -DFX_WEB_SDL="$sdl" >/dev/null
cmake --build --preset web
echo "The site: $PWD/build-web/site ($(du -sh build-web/site | cut -f1)); serve it with"
echo "  python3 -m http.server --bind 127.0.0.1 -d build-web/site 8000   and open http://127.0.0.1:8000/"
