#!/usr/bin/env bash
# Builds the boot test's ARM kernel once, and prints its folder:
#
#   bash scripts/boot-kernel.sh
#
# The folder holds zImage and versatile-pb.dtb for qemu-system-arm
# -M versatilepb (an ARM926EJ-S, the Wiz's and Caanoo's core), the kernel's
# whole .config as config, and the build's time in seconds as build-seconds.
#
# The source is Debian's linux-source-6.1 (the tarball in /usr/src), with
# tests/boot/kernel/*.patch applied: the virtual frame buffer in the panels'
# RGB order, the board's card slot as qemu wires it. The configuration is
# `make allnoconfig` with tests/boot/kernel/config on top, each of whose
# lines must be in the result. Cached under ${FX_CACHE:-/var/cache/pixelfx}/
# (scripts/cache.sh), keyed by the source package's version, the cross
# compiler, this script, the configuration and the patches.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
source "$here/cache.sh"
jobs=$(nproc)
kernel_dir=$root/tests/boot/kernel
package=linux-source-6.1
tarball=/usr/src/$package.tar.xz
cross=arm-linux-gnueabi-

[ -f "$tarball" ] && command -v ${cross}gcc >/dev/null && command -v bison >/dev/null &&
  command -v flex >/dev/null && command -v bc >/dev/null ||
  bash "$here/deps.sh" $package gcc-arm-linux-gnueabi bison flex bc xz-utils >&2

key=$( { dpkg-query -W $package; ${cross}gcc --version | head -1; cat "$0" "$kernel_dir/config" "$kernel_dir"/*.patch; } |
         sha256sum | cut -c1-12)

# Fills $1 with the kernel whose final folder is $2.
make_kernel() {
  local dest=$1 out=$2 src=$1/.src start line symbol
  echo "boot-kernel.sh: building $(dpkg-query -W -f='${Package} ${Version}' $package) for versatilepb into $out"
  start=$(date +%s)
  mkdir "$src"
  tar -xJf "$tarball" -C "$src" --strip-components=1
  for patch in "$kernel_dir"/*.patch; do
    patch -s -d "$src" -p1 <"$patch"
  done
  local make=(make -s -C "$src" ARCH=arm CROSS_COMPILE=$cross KBUILD_BUILD_USER=pixelfx KBUILD_BUILD_HOST=boot-test)
  "${make[@]}" KCONFIG_ALLCONFIG="$kernel_dir/config" allnoconfig
  while read -r line; do
    case $line in CONFIG_*) ;; *) continue ;; esac
    symbol=${line%%=*}
    grep -qx "$line" "$src/.config" || {
      echo "boot-kernel.sh: $line did not take: $(grep "^$symbol=\|^# $symbol is" "$src/.config" || echo "$symbol unknown")" >&2
      exit 1
    }
  done <"$kernel_dir/config"
  "${make[@]}" -j "$jobs" zImage versatile-pb.dtb >"$dest/build.log" 2>&1 || { tail -30 "$dest/build.log" >&2; exit 1; }
  cp "$src/arch/arm/boot/zImage" "$src/arch/arm/boot/dts/versatile-pb.dtb" "$dest/"
  cp "$src/.config" "$dest/config"
  rm -rf "$src" "$dest/build.log"
  echo $(($(date +%s) - start)) >"$dest/build-seconds"
  echo "boot-kernel.sh: built in $(cat "$dest/build-seconds") s"
}

cache_entry "boot-kernel-$key" make_kernel
echo "$cached"
