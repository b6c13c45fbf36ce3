#!/usr/bin/env bash
# Builds SDL 1.2 from Debian's source package for a target and prints the
# folder it is installed in (include/, lib/libSDL.a, lib/pkgconfig/sdl.pc).
#
#   bash scripts/build-sdl.sh armel-static
#
# Targets:
#   armel-static  static library for the handheld's programs, built with
#                 Debian's armel cross compiler against scripts/arm-sysroot.sh:
#                 only what the handheld has (frame buffer video and the dummy
#                 driver, joystick, events, timers, threads); no audio, no X11.
#
# The source (apt-get source libsdl1.2, with Debian's patches) and each
# target's build are cached under ${FX_CACHE:-/var/cache/pixelfx}/; a build is
# made again when the source version or this script changes.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
target=${1:?usage: build-sdl.sh armel-static}
cache=${FX_CACHE:-/var/cache/pixelfx}
jobs=$(nproc)

# --- The source, shared by every target -----------------------------------
# Once fetched and unpacked, the source is taken from the cache without asking
# the archive again. apt reads a private configuration for it: deb-src lines
# for the archive this machine's apt is configured for, and lists of its own,
# so the machine's apt state stays as it is.
fetch_source() {
  src=$(find "$cache/sdl-src" -mindepth 2 -maxdepth 2 -name .complete -printf '%h\n' 2>/dev/null |
          sort -V | tail -1) || true
  if [ -z "$src" ]; then
    local apt=$cache/apt-src f
    mkdir -p "$apt/sources.list.d" "$apt/lists/partial" "$apt/archives/partial"
    : >"$apt/sources.list"
    for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
      [ -s "$f" ] && sed -n 's/^deb \(.*\)/deb-src \1/p' "$f" >>"$apt/sources.list"
    done
    rm -f "$apt/sources.list.d/"*
    for f in /etc/apt/sources.list.d/*.sources; do
      [ -s "$f" ] && sed 's/^Types:.*/Types: deb-src/' "$f" >"$apt/sources.list.d/$(basename "$f")"
    done
    printf '%s\n' "Dir::Etc::sourcelist \"$apt/sources.list\";" \
      "Dir::Etc::sourceparts \"$apt/sources.list.d\";" "Dir::State::lists \"$apt/lists\";" \
      "Dir::Cache::archives \"$apt/archives\";" 'APT::Sandbox::User "root";' >"$apt/apt.conf"
    local fetch version
    fetch=$(mktemp -d "$cache/.sdl-src.XXXXXX")
    (export APT_CONFIG=$apt/apt.conf
     cd "$fetch" && apt-get update -qq && apt-get source -qq libsdl1.2) >&2
    version=$(sed -n 's/^Version: //p' "$fetch"/libsdl1.2_*.dsc)
    src=$cache/sdl-src/libsdl1.2-$version
    rm -rf "$src"
    mkdir -p "$cache/sdl-src"
    mv "$fetch"/libsdl1.2-*/ "$src"
    rm -rf "$fetch"
    touch "$src/.complete"
  fi
  key=$( { basename "$src"; cat "$0"; } | sha256sum | cut -c1-12)
}

# --- One case per target ----------------------------------------------------
# Each sets the configure command's environment and options.
configure_args=()
case $target in
  armel-static)
    sysroot=$(bash "$here/arm-sysroot.sh")
    host=arm-linux-gnueabi
    export CC="$host-gcc --sysroot=$sysroot"
    export PKG_CONFIG_LIBDIR=$sysroot/usr/lib/$host/pkgconfig PKG_CONFIG_SYSROOT_DIR=$sysroot
    configure=(./configure --host="$host")
    configure_args=(
      --disable-shared --enable-static --disable-rpath
      --enable-video-fbcon --enable-video-dummy
      --enable-joystick --enable-events --enable-timers --enable-threads --enable-file
      --disable-audio --disable-cdrom --disable-loadso --disable-input-tslib
      --disable-video-x11 --disable-dga --disable-video-dga --disable-video-opengl
      --disable-video-directfb --disable-video-svga --disable-video-ggi
      --disable-video-aalib --disable-video-caca --disable-video-ps2gs
      --disable-video-ps3 --disable-video-wscons --disable-video-xbios
      --disable-video-gem --disable-video-photon --disable-video-qtopia
      --disable-video-picogui --disable-video-nanox --disable-video-vgl
      --disable-alsa --disable-pulseaudio --disable-esd --disable-arts
      --disable-nas --disable-oss
    )
    ;;
  *)
    echo "build-sdl.sh: unknown target '$target' (armel-static)" >&2
    exit 2
    ;;
esac

fetch_source
out=$cache/sdl-$target-$key
if [ ! -f "$out/.complete" ]; then
  echo "build-sdl.sh: building SDL 1.2 from $(basename "$src") for $target into $out" >&2
  work=$(mktemp -d "$cache/.sdl-$target.XXXXXX")
  trap 'rm -rf "$work"' EXIT
  cp -a "$src/." "$work/"
  rm -rf "$out"
  (cd "$work" && "${configure[@]}" --prefix="$out" "${configure_args[@]}" >configure.log 2>&1 ||
     { tail -30 configure.log >&2; exit 1; })
  make -C "$work" -j "$jobs" >"$work/make.log" 2>&1 || { tail -30 "$work/make.log" >&2; exit 1; }
  make -C "$work" install >/dev/null
  touch "$out/.complete"
fi
echo "$out"
