#!/usr/bin/env bash
# Makes the armel sysroot that the ARM cross build compiles, links and runs
# against, once, and prints its folder.
#
# The packages are extracted (not installed) with mmdebstrap from the Debian
# archive that apt on this machine is configured for. The sysroot is cached
# under ${FX_CACHE:-/var/cache/pixelfx}/ (scripts/cache.sh), in a folder named
# after a hash of the package list and the archive, so a change to either
# makes a new one.
set -euo pipefail

packages=(
  libc6-dev libstdc++-12-dev
  libsdl1.2-dev libsdl1.2-compat  # classic SDL 1.2 and sdl12-compat
  libgtest-dev libbenchmark-dev
  libpng-dev libgif-dev           # the recorder
)

# The archive: the sources apt reads on this machine.
sources=()
for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
  [ -s "$f" ] && sources+=("$f")
done
[ ${#sources[@]} -gt 0 ] || { echo "arm-sysroot: apt has no sources configured" >&2; exit 1; }
suite=$(. /etc/os-release && echo "$VERSION_CODENAME")

key=$( { echo "armel $suite"; printf '%s\n' "${packages[@]}"; cat "${sources[@]}"; } | sha256sum | cut -c1-12)
source "$(dirname "$0")/cache.sh"

# Fills $1 with the packages' files; $2 is the sysroot's final folder.
extract() {
  local root=$1
  command -v mmdebstrap >/dev/null || bash "$(dirname "$0")/deps.sh" mmdebstrap
  echo "arm-sysroot: extracting ${packages[*]} for armel into $2"
  mmdebstrap --quiet --variant=extract --mode=root --architectures=armel \
    --include="$(IFS=,; echo "${packages[*]}")" \
    "$suite" "$root" "${sources[@]}"

  # Absolute links point into the host; make them relative to the sysroot.
  find "$root" -type l -lname '/*' -print0 |
    while IFS= read -r -d '' link; do
      target=$(readlink "$link")
      ln -sfn "$(realpath -s -m --relative-to="$(dirname "$link")" "$root$target")" "$link"
    done
}
cache_entry "sysroot-armel-$key" extract
echo "$cached"
