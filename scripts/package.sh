#!/usr/bin/env bash
# Builds the Release configuration into build-package/ and makes the .deb
# there with CPack (the install rules are in packaging/); prints its path,
# and what lintian, Debian's package checker, finds wrong with it (nothing,
# or the script fails).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh lintian
cmake --preset package >/dev/null
cmake --build --preset package -j "$(nproc)"
# dpkg-shlibdeps names the package of each library the programs link: the
# classic SDL's, not sdl12-compat's that LD_LIBRARY_PATH may point at.
(cd build-package && env -u LD_LIBRARY_PATH cpack -G DEB >/dev/null)
deb=$(ls -t build-package/*.deb | head -1)
echo "Package: $deb ($(stat -c %s "$deb") bytes)"
dpkg-deb --field "$deb" Package Version Depends
lintian --fail-on error,warning "$deb"
echo "lintian: no errors or warnings"
