#!/usr/bin/env bash
# Makes the compiler for the PortMaster port once and prints its folder: an
# amd64 Debian bullseye root holding bullseye's aarch64 cross compiler
# (g++-aarch64-linux-gnu, GCC 10.2, with glibc 2.31's headers and libraries
# for aarch64 in usr/aarch64-linux-gnu/).
#
#   bash scripts/portmaster-toolchain.sh     # prints e.g. /var/cache/pixelfx/toolchain-portmaster-<hash>
#
# Why bullseye's: a program linked against a C library takes that library's
# newest symbol versions, and the oldest firmware PortMaster serves has glibc
# 2.30. bookworm's cross compiler (glibc 2.36) gives even a small C++ program
# GLIBC_2.34 symbols; bullseye's gives GLIBC_2.17 ones.
#
# The root is made with mmdebstrap (minbase) from deb.debian.org and cached
# under ${FX_CACHE:-/var/cache/pixelfx}/ (scripts/cache.sh), keyed by this
# script. Its compiler runs straight from the host, no chroot: GCC finds its
# own parts relative to where it lies, and the root's bin/ holds commands
# that run the compiler and binutils with the root's libraries for them
# (libbfd, libopcodes, ...; the C library stays the host's, which is newer).
# cmake/portmaster.cmake uses ROOT/bin/aarch64-linux-gnu-*.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
suite=bullseye
mirror=${FX_DEBIAN_MIRROR:-http://deb.debian.org/debian}
key=$( { echo "$suite $mirror"; cat "$0"; } | sha256sum | cut -c1-12)
source "$here/cache.sh"

make_root() {
  local root=$1
  command -v mmdebstrap >/dev/null || bash "$here/deps.sh" mmdebstrap
  echo "portmaster-toolchain: $suite's g++-aarch64-linux-gnu into $2"
  mmdebstrap --quiet --variant=minbase --mode=root --include=g++-aarch64-linux-gnu \
    "$suite" "$root" "$mirror"
  # What a build does not need of the root.
  rm -rf "$root"/usr/share/{doc,man,info,locale} "$root"/var/cache/apt/archives/*.deb "$root"/var/lib/apt/lists/*
  # The C library's linker scripts name their files by absolute paths, which
  # the linker would take from the host (where bookworm's cross libraries may
  # lie); by name alone it takes them from its own library folder.
  local script tool
  grep -Il '^GROUP\|^INPUT' "$root"/usr/aarch64-linux-gnu/lib/*.so | while read -r script; do
    sed -i 's|/usr/aarch64-linux-gnu/lib/||g' "$script"
  done
  mkdir -p "$root/bin"
  for tool in gcc g++ ar ranlib strip objcopy objdump nm readelf; do
    printf '%s\n' '#!/bin/sh' "# bullseye's aarch64-linux-gnu-$tool with its root's libraries" \
      'root=$(dirname "$(dirname "$(readlink -f "$0")")")' \
      'LD_LIBRARY_PATH=$root/usr/lib/x86_64-linux-gnu exec "$root/usr/bin/aarch64-linux-gnu-'"$tool"'" "$@"' \
      >"$root/bin/aarch64-linux-gnu-$tool"
    chmod 755 "$root/bin/aarch64-linux-gnu-$tool"
  done
  "$root/bin/aarch64-linux-gnu-g++" --version | head -1
}
cache_entry "toolchain-portmaster-$key" make_root
echo "$cached"
