#!/usr/bin/env bash
# Makes the emulated handheld's arm64 system for the PortMaster boot test
# (tests/portmaster-boot/boot_test.sh) once, and prints its folder:
#
#   bash scripts/portmaster-root.sh
#
# The folder holds root.img, an ext4 image of Debian's arm64 packages
# extracted (not installed) with mmdebstrap: what a handheld's
# firmware brings for a port: glibc, SDL 2 with its KMSDRM driver, Mesa's
# GBM, EGL and GLES with its software rasteriser, bash and the tools a
# launcher calls. It is what the device supplies, and no more: the port's
# own libraries come with the port. kernel/ holds the kernel of
# linux-image-arm64 (vmlinuz) and its drivers (modules/). sdl12-compat, which the device does not
# have, is moved out to sdl12/ (for a stand-in port while there is none).
# Cached under ${FX_CACHE:-/var/cache/pixelfx}/ (scripts/cache.sh), keyed by
# this script and the archive apt reads.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

packages=(
  linux-image-arm64 kmod
  libc6 libsdl2-2.0-0 libgbm1 libegl1 libegl-mesa0 libgles2 libgl1-mesa-dri
  bash coreutils grep sed procps
  libsdl1.2-compat
)

sources=()
for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
  [ -s "$f" ] && sources+=("$f")
done
[ ${#sources[@]} -gt 0 ] || { echo "portmaster-root: apt has no sources configured" >&2; exit 1; }
suite=$(. /etc/os-release && echo "$VERSION_CODENAME")
key=$( { echo "arm64 $suite"; cat "$0" "${sources[@]}"; } | sha256sum | cut -c1-12)
source "$here/cache.sh"

extract() {
  local dest=$1 root=$1/root
  command -v mmdebstrap >/dev/null || bash "$here/deps.sh" mmdebstrap
  echo "portmaster-root: extracting ${packages[*]} for arm64 into $2"
  mmdebstrap --quiet --variant=extract --mode=root --architectures=arm64 \
    --include="$(IFS=,; echo "${packages[*]}")" "$suite" "$root" "${sources[@]}"
  mkdir -p "$dest/sdl12" "$dest/kernel" "$root"/{roms,results,dev,proc,sys,tmp,run}
  cp -L "$(find "$root" -name 'libSDL-1.2.so.0' | head -1)" "$dest/sdl12/libSDL-1.2.so.0"
  find "$root" -name 'libSDL-1.2.so*' -delete
  rm -rf "$root"/usr/share/{doc,man,locale,info} "$root"/var/cache/apt/archives/*.deb
  # The kernel and its drivers go beside the image: the boot's initramfs
  # takes the drivers it needs.
  mv "$root"/boot/vmlinuz-* "$dest/kernel/vmlinuz"
  mv "$root"/lib/modules/* "$dest/kernel/modules"
  mke2fs -q -t ext4 -d "$root" "$dest/root.img" "$(( $(du -sm "$root" | cut -f1) * 5 / 4 + 64 ))M"
  rm -rf "$root"
}
cache_entry "portmaster-root-$key" extract
echo "$cached"
