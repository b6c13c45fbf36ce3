#!/usr/bin/env bash
# Makes the sdl12-compat that the PortMaster port ships, once, and prints its
# folder (libSDL-1.2.so.0, and LICENSE.sdl12-compat.txt, its licence):
#
#   bash scripts/portmaster-sdl.sh     # prints e.g. /var/cache/pixelfx/sdl-portmaster-<hash>
#
# It is Debian's arm64 build of sdl12-compat (package libsdl1.2-compat, in
# the root of scripts/portmaster-sysroot.sh), made to load on glibc 2.30:
# Debian's is linked against glibc 2.36, and of that it needs only dlopen,
# dlsym and dlclose at their 2.34 versions (the functions moved from libdl
# into libc then). patchelf takes those three symbols' versions away and adds
# libdl.so.2 to what the library needs, and the version need GLIBC_2.34 that
# no symbol uses any more is taken out of its list (below, in Python: no
# Debian tool does that part), so the library asks for GLIBC_2.17 alone. On
# glibc before 2.34 the three functions then come from libdl.so.2, after it
# from libc.so.6. It loads SDL 2 (libSDL2-2.0.so.0) itself, at run time.
#
# (Building it from Debian's source, as scripts/build-sdl.sh does for the
# bundle's SDL, would make this step unneeded; this machine's archive mirror
# serves sdl12-compat's .dsc but not its source tarball.)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
sysroot=$(bash "$here/portmaster-sysroot.sh")
library=$sysroot/usr/lib/aarch64-linux-gnu/sdl12-compat/libSDL-1.2.so.0
copyright=$sysroot/usr/share/doc/libsdl1.2-compat/copyright
command -v patchelf >/dev/null || bash "$here/deps.sh" patchelf >&2
key=$( { cat "$0"; sha256sum <"$library"; } | sha256sum | cut -c1-12)
source "$here/cache.sh"

make_library() {
  local out=$1
  echo "portmaster-sdl: Debian's sdl12-compat for glibc 2.30 into $2"
  cp "$(readlink -f "$library")" "$out/libSDL-1.2.so.0"
  chmod 644 "$out/libSDL-1.2.so.0"
  patchelf --clear-symbol-version dlopen --clear-symbol-version dlsym --clear-symbol-version dlclose \
    --add-needed libdl.so.2 "$out/libSDL-1.2.so.0"
  python3 - "$out/libSDL-1.2.so.0" <<'EOF'
# Takes the version needs that no symbol uses out of .gnu.version_r
# (64-bit little-endian ELF): each file's list of needed versions is relinked
# without them.
import struct, sys
path = sys.argv[1]
data = bytearray(open(path, 'rb').read())
shoff, = struct.unpack_from('<Q', data, 0x28)
shentsize, shnum = struct.unpack_from('<HH', data, 0x3a)
sections = [struct.unpack_from('<IIQQQQIIQQ', data, shoff + i * shentsize) for i in range(shnum)]
SHT_GNU_verneed, SHT_GNU_versym = 0x6ffffffe, 0x6fffffff
verneed = next(s for s in sections if s[1] == SHT_GNU_verneed)
versym = next(s for s in sections if s[1] == SHT_GNU_versym)
used = {v & 0x7fff for v in struct.unpack_from('<%dH' % (versym[5] // 2), data, versym[4])}
offset = verneed[4]
while True:
    vn_version, vn_cnt, vn_file, vn_aux, vn_next = struct.unpack_from('<HHIII', data, offset)
    kept, at = [], offset + vn_aux
    for _ in range(vn_cnt):
        kept.append(at) if struct.unpack_from('<IHHII', data, at)[2] in used else None
        at += struct.unpack_from('<IHHII', data, at)[4]
    if not kept:
        sys.exit('portmaster-sdl: a file none of whose versions is used')
    for here, following in zip(kept, kept[1:]):
        struct.pack_into('<I', data, here + 12, following - here)
    struct.pack_into('<I', data, kept[-1] + 12, 0)
    struct.pack_into('<HHIII', data, offset, vn_version, len(kept), vn_file, kept[0] - offset, vn_next)
    if vn_next == 0:
        break
    offset += vn_next
open(path, 'wb').write(data)
EOF
  cp "$copyright" "$out/LICENSE.sdl12-compat.txt"
}
cache_entry "sdl-portmaster-$key" make_library
echo "$cached"
