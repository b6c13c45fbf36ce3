#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when missing.
# Extra packages that one script alone needs come as arguments
# (scripts/callgrind.sh passes valgrind).
set -euo pipefail
packages=(
  cmake g++ pkg-config make
  libsdl1.2-dev libsdl1.2-compat
  libgtest-dev
  libbenchmark-dev
  # recorder: PNG frames and animated GIFs; the keyboard test: an X server and key presses
  libpng-dev libgif-dev xvfb xdotool
  # run.sh: any picture made into a BMP; the picture matrix: BMPs of every kind
  imagemagick
  # fonttool's test over Debian's X11 bitmap fonts, converted to BDF
  xfonts-base pcf2bdf
  # the desktop layer's foreign windows (Xlib); screenshots in the window tests;
  # the .deb's library dependencies (dpkg-shlibdeps)
  libx11-dev dpkg-dev
  # the check of the links between the README and docs/ (scripts/check-links.py)
  python3
  "$@"
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  # Another install on the machine holds dpkg's lock for a while: wait for it.
  apt-get -o DPkg::Lock::Timeout=900 update -qq
  DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900 install -y -qq "${missing[@]}" >/dev/null
fi
