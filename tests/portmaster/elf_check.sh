#!/usr/bin/env bash
# Checks that ELF files will load on every device PortMaster serves:
#
#   bash tests/portmaster/elf_check.sh OBJDUMP FILE...
#
# For each FILE: an aarch64 ELF; needing (NEEDED) only what every firmware
# supplies, the C library's parts and sdl12-compat's libSDL-1.2.so.0 (which
# the port ships), never libstdc++, libgcc_s, SDL 2 or GL; and no symbol
# version newer than GLIBC_2.30 (the oldest firmware's C library, ArkOS),
# nor any of libstdc++'s own (GLIBCXX, CXXABI), by OBJDUMP -T (an objdump
# that reads aarch64 files: the port's toolchain's). Prints "ok - FILE" or
# "not ok - FILE: why" for each, and exits with 1 when any is not ok.
set -uo pipefail
objdump=${1:?usage: elf_check.sh OBJDUMP FILE...}
shift
allowed=' libc.so.6 libm.so.6 libdl.so.2 libpthread.so.0 librt.so.1 ld-linux-aarch64.so.1 libSDL-1.2.so.0 '
ceiling=2.30
failed=0
for file in "$@"; do
  why=()
  machine=$(readelf -h "$file" 2>/dev/null | sed -n 's/^ *Machine: *//p')
  [ "$machine" = AArch64 ] || why+=("machine '${machine:-not an ELF}', not AArch64")
  while read -r needed; do
    [[ $allowed == *" $needed "* ]] || why+=("needs $needed")
  done < <(readelf -d "$file" 2>/dev/null | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
  while read -r version; do
    if [[ $version == GLIBC_* ]]; then
      newest=$(printf '%s\n' "${version#GLIBC_}" "$ceiling" | sort -V | tail -1)
      [ "$newest" = "$ceiling" ] || why+=("$version")
    else
      why+=("$version")
    fi
  done < <("$objdump" -T "$file" 2>/dev/null | grep -oE '(GLIBC|GLIBCXX|CXXABI)_[0-9][0-9.]*' | sort -uV)
  if [ ${#why[@]} -eq 0 ]; then
    echo "ok - $file"
  else
    echo "not ok - $file: ${why[*]}"
    failed=1
  fi
done
exit $failed
