#!/usr/bin/env bash
# Makes the arm64 root that the PortMaster port's programs run in under
# qemu-aarch64 (qemu-aarch64 -L ROOT), once, and prints its folder. It stands
# for a handheld's system: glibc and SDL 2 (Debian's, with what SDL 2 loads
# and links), and SDL 2's headers, which sdl12-compat is compiled against.
#
#   bash scripts/portmaster-sysroot.sh     # prints e.g. /var/cache/pixelfx/sysroot-arm64-<hash>
#
# The packages are extracted, not installed (mmdebstrap --variant=extract):
# none of their scripts run, so nothing here needs the machine to run arm64
# programs on its own (binfmt). Made from the archive apt on this machine is
# configured for, cached under ${FX_CACHE:-/var/cache/pixelfx}/ (scripts/cache.sh),
# keyed by this script, the package list and the archive.
set -euo pipefail

packages=(
  libc6 libstdc++6
  libsdl2-2.0-0 libsdl2-dev   # the device's SDL 2, and its headers
  libsdl1.2-compat libsdl1.2-compat-dev  # Debian's sdl12-compat (see cmake/portmaster.cmake)
)

sources=()
for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
  [ -s "$f" ] && sources+=("$f")
done
[ ${#sources[@]} -gt 0 ] || { echo "portmaster-sysroot: apt has no sources configured" >&2; exit 1; }
suite=$(. /etc/os-release && echo "$VERSION_CODENAME")

key=$( { echo "arm64 $suite"; cat "$0"; printf '%s\n' "${packages[@]}"; cat "${sources[@]}"; } | sha256sum | cut -c1-12)
source "$(dirname "$0")/cache.sh"

extract() {
  local root=$1
  command -v mmdebstrap >/dev/null || bash "$(dirname "$0")/deps.sh" mmdebstrap
  echo "portmaster-sysroot: extracting ${packages[*]} for arm64 into $2"
  mmdebstrap --quiet --variant=extract --mode=root --architectures=arm64 \
    --include="$(IFS=,; echo "${packages[*]}")" \
    "$suite" "$root" "${sources[@]}"
  # The licences (usr/share/doc/*/copyright) stay: the port ships sdl12-compat's.
  rm -rf "$root"/usr/share/{man,info,locale}
  # Absolute links point into the host; make them relative to the root.
  find "$root" -type l -lname '/*' -print0 |
    while IFS= read -r -d '' link; do
      target=$(readlink "$link")
      ln -sfn "$(realpath -s -m --relative-to="$(dirname "$link")" "$root$target")" "$link"
    done
}
cache_entry "sysroot-arm64-$key" extract
echo "$cached"
