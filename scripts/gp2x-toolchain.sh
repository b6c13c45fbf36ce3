#!/usr/bin/env bash
# Makes the C library and compiler runtime for the GP2X family once, and
# prints the folder they are in:
#
#   bash scripts/gp2x-toolchain.sh
#
# The folder holds
#   bin/arm920t-gcc, bin/arm920t-g++   Debian's arm-linux-gnueabi-gcc/g++ for
#       -march=armv4t -mtune=arm920t -marm, soft float, static programs
#       against the C library here (lib/oabi.specs), no libstdc++
#   include/, lib/libc.a, lib/crt*.o   musl (Debian's source package) made to
#       make its system calls through the old ARM entry (swi 0x900000 + n)
#       and only calls that Linux 2.4.25 has, to need no user helpers and no
#       set_tls, and to lay out the kernel's structures as the old ABI does
#       (handheld/libc/)
#   include/linux, asm, asm-generic   the kernel's headers (Debian's armel copy)
#   lib/libgcc.a   the compiler runtime (soft float, division): the default
#       multilib of Debian's gcc-arm-none-eabi, ARMv4T in ARM mode
#
# It is cached under ${FX_CACHE:-/var/cache/pixelfx}/ (scripts/cache.sh),
# keyed by the musl source version, the compilers, this script,
# handheld/libc/ and the system call list, so a change to any of them makes
# it again.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
source "$here/cache.sh"
jobs=$(nproc)
host=arm-linux-gnueabi
libc_dir=$root/handheld/libc
calls=$root/handheld/kernel/linux-2.4.25-arm-syscalls.txt
arch_flags=(-march=armv4t -mtune=arm920t -marm -mfloat-abi=soft)

command -v arm-none-eabi-gcc >/dev/null && command -v $host-g++ >/dev/null && command -v patch >/dev/null ||
  bash "$here/deps.sh" gcc-$host g++-$host gcc-arm-none-eabi patch >&2
src=$(bash "$here/debian-source.sh" musl)
libgcc=$(arm-none-eabi-gcc -print-libgcc-file-name)  # the default multilib: ARMv4T, ARM, soft float
cxx_version=$($host-g++ -dumpversion)
cxx_include=$(dirname "$($host-g++ -print-file-name=libstdc++.a)")  # resolves the gcc-cross folder
cxx_include=$(realpath "$cxx_include/../../../../$host/include/c++/$cxx_version")
[ -d "$cxx_include" ] || { echo "gp2x-toolchain: no C++ headers at $cxx_include" >&2; exit 1; }

kernel_headers=/usr/$host/include
[ -f "$kernel_headers/linux/fb.h" ] || bash "$here/deps.sh" linux-libc-dev-armel-cross >&2
key=$( { basename "$src"; $host-gcc --version | head -1; sha256sum "$libgcc" | cut -c1-64
         dpkg-query -W linux-libc-dev-armel-cross
         cat "$0" "$calls" "$libc_dir"/*; } | sha256sum | cut -c1-12)

# Fills $1 with the toolchain whose final folder is $2.
make_toolchain() {
  local dest=$1 out=$2
  echo "gp2x-toolchain: building $(basename "$src") for ARMv4T and the old system-call entry into $out"
  cp -a "$src/." "$dest/.musl/"
  cd "$dest/.musl"
  patch -s -p1 <"$libc_dir/musl.patch"
  cp "$libc_dir"/{syscall_arch,pthread_arch,atomic_arch,kstat}.h arch/arm/
  cp "$libc_dir"/{__set_thread_area.c,__aeabi_read_tp.s,syscall_cp.s,clone.s,__unmapself.s} src/thread/arm/
  rm src/thread/arm/atomics.s
  cp "$libc_dir/restore.s" src/signal/arm/
  cp "$libc_dir/vfork.s" src/process/arm/
  cp "$libc_dir/__dso_handle.c" src/exit/arm/
  cp "$libc_dir"/{setjmp,longjmp}.S src/setjmp/arm/

  # The system-call numbers: those that Linux 2.4.25 has as they are, every
  # other one as ~n (negative: the call is absent, see syscall_arch.h). The
  # ARM private calls (set_tls, cacheflush, ...) are left out.
  listed=$(awk '!/^#/ && NF {printf " %s ", $1}' "$calls")
  awk -v listed="$listed" '
    /^#define __ARM_NR_/ { next }
    /^#define __NR_/ {
      n = $3 + 0
      if (index(listed, " " n " ")) print $1, $2, n
      else print $1, $2, "(~" n ")"
      next
    }
    { print }' arch/arm/bits/syscall.h.in >syscall.h.in.new
  mv syscall.h.in.new arch/arm/bits/syscall.h.in

  # __oabi_syscall(n, a, b, c, d, e, f): the call whose number n is known only
  # at run time, through a table of one swi per call of the list (8 bytes an
  # entry: the swi and a branch to the return), -ENOSYS for any other number.
  count=$(awk '!/^#/ && NF {if ($1 + 0 > max) max = $1 + 0} END {print max + 1}' "$calls")
  mkdir -p src/internal/arm
  {
    echo '.syntax unified'
    echo '.text'
    echo '.global __oabi_syscall'
    echo '.hidden __oabi_syscall'
    echo '.type __oabi_syscall,%function'
    echo '__oabi_syscall:'
    echo '	mov ip,sp'
    echo '	stmfd sp!,{r4,r5,lr}'
    echo '	mov lr,r0'
    echo '	mov r0,r1'
    echo '	mov r1,r2'
    echo '	mov r2,r3'
    echo '	ldmia ip,{r3,r4,r5}'
    echo "	cmp lr,#$count"
    echo '	bhs 2f'
    echo '	add pc,pc,lr,lsl #3'
    echo '	nop'
    for ((n = 0; n < count; n++)); do
      if [[ $listed == *" $n "* ]]; then
        printf '\tswi 0x%x\n\tb 1f\n' $((0x900000 + n))
      else
        printf '\tb 2f\n\tnop\n'
      fi
    done
    echo '2:	mvn r0,#37'
    echo '1:	ldmfd sp!,{r4,r5,lr}'
    echo '	bx lr'
  } >src/internal/arm/oabi_syscall.s

  CROSS_COMPILE=$host- CC=$host-gcc CFLAGS="${arch_flags[*]} -Os" \
    ./configure --target=$host --prefix="$out" --disable-shared --disable-wrapper >configure.log 2>&1 ||
    { tail -30 configure.log >&2; exit 1; }
  make -j "$jobs" >make.log 2>&1 || { grep -B2 -A8 -m3 'rror' make.log >&2; tail -20 make.log >&2; exit 1; }
  make install prefix="$dest" >/dev/null
  cd "$dest"
  rm -rf "$dest/.musl"
  cp "$libgcc" "$dest/lib/libgcc.a"
  # The kernel's headers (SDL's frame-buffer and joystick drivers): Debian's
  # armel cross copy; the interfaces they use are those of Linux 2.4 too.
  cp -a "$kernel_headers"/{linux,asm,asm-generic} "$dest/include/"

  # The compilers: Debian's cross gcc with the headers and libraries here
  # only. C++ takes libstdc++'s headers (the programs use only <bit>,
  # <type_traits> and the C headers) but not its library; they come first
  # (-isystem, then the C headers as -idirafter), so that their
  # #include_next finds the C library's headers. These headers were made
  # for glibc: __GLIBC_PREREQ tells them it is not there.
  cat >"$dest/lib/oabi.specs" <<SPECS
%rename cpp_options old_cpp_options
%rename cc1 old_cc1

*cpp_options:
-nostdinc -idirafter $out/include -idirafter include%s %(old_cpp_options)

*cc1:
%(old_cc1) -nostdinc -idirafter $out/include -idirafter include%s

*cc1plus:
-isystem $cxx_include -isystem $cxx_include/$host -D__GLIBC_PREREQ(major,minor)=0

*startfile:
$out/lib/crt1.o $out/lib/crti.o

*endfile:
$out/lib/crtn.o

*link_libgcc:
-L$out/lib

*lib:
-lc

*libgcc:
$out/lib/libgcc.a

%rename link old_link
*link:
%(old_link) --no-enum-size-warning -z noexecstack
SPECS
  # Both run the C driver, which compiles C++ sources as C++ (by their
  # names) but links no libstdc++; libgcc's objects are tagged with small
  # enums but pass none.
  mkdir -p "$dest/bin"
  for tool in gcc g++; do
    printf '%s\n' '#!/bin/sh' \
      "exec $host-gcc ${arch_flags[*]} -static -specs=$out/lib/oabi.specs \"\$@\"" \
      >"$dest/bin/arm920t-$tool"
    chmod +x "$dest/bin/arm920t-$tool"
  done
  cd /
}
cache_entry "gp2x-toolchain-$key" make_toolchain
echo "$cached"
