#!/usr/bin/env bash
# Builds classic SDL 1.2 from Debian's own source package for a target that
# Debian has no build of, once, and prints the folder it is installed in
# (include/SDL/, lib/libSDL.a, lib/pkgconfig/sdl.pc).
#
#   bash scripts/build-sdl.sh web     # WebAssembly with emcc, dummy video driver
#
# Everything is cached under ${FX_CACHE:-/var/cache/pixelfx}/: the source
# package once, and each target's build in a folder named after a hash of the
# source version and of what the build is made from, so a change to either
# makes a new one. Progress goes to standard error.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
target=${1:-}
case "$target" in
  web) ;;
  *) echo "usage: bash scripts/build-sdl.sh web" >&2; exit 2 ;;
esac
cache=${FX_CACHE:-/var/cache/pixelfx}
mkdir -p "$cache"

# --- Debian's source package, fetched and unpacked once --------------------
# apt reads a private configuration in the cache: the machine's own archive
# lines turned into deb-src lines, with lists and downloads of its own, so the
# system's apt setup is left as it is.
sdl_source() {
  local dir=$cache/sdl-source
  if [ ! -f "$dir/.complete" ]; then
    command -v dpkg-source >/dev/null || bash "$repo/scripts/deps.sh" dpkg-dev >&2
    rm -rf "$dir"
    mkdir -p "$dir/apt/sources.list.d" "$dir/apt/lists/partial" "$dir/apt/archives/partial" "$dir/unpack"
    local f
    for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
      [ -s "$f" ] && sed -n 's/^deb \(.*\)/deb-src \1/p' "$f"
    done >"$dir/apt/sources.list"
    for f in /etc/apt/sources.list.d/*.sources; do
      [ -s "$f" ] && sed 's/^Types:.*/Types: deb-src/' "$f" >"$dir/apt/sources.list.d/$(basename "$f")"
    done
    cat >"$dir/apt/apt.conf" <<EOF
Dir::Etc::SourceList "$dir/apt/sources.list";
Dir::Etc::SourceParts "$dir/apt/sources.list.d";
Dir::State::Lists "$dir/apt/lists";
Dir::Cache::Archives "$dir/apt/archives";
Dir::Cache::pkgcache "";
Dir::Cache::srcpkgcache "";
APT::Sandbox::User "root";
EOF
    echo "build-sdl: fetching Debian's source of libsdl1.2 into $dir" >&2
    APT_CONFIG=$dir/apt/apt.conf apt-get update -qq >&2
    (cd "$dir/unpack" && APT_CONFIG=$dir/apt/apt.conf apt-get source -qq libsdl1.2 >&2)
    rm -rf "$dir/apt/lists"  # only needed for the download; the cache keeps the source
    touch "$dir/.complete"
  fi
  local tree
  tree=$(find "$dir/unpack" -mindepth 1 -maxdepth 1 -type d -name 'libsdl1.2-*' | head -1)
  [ -n "$tree" ] || { echo "build-sdl: no unpacked source in $dir/unpack" >&2; exit 1; }
  echo "$tree"
}

src=$(sdl_source)
version=$(basename "$(ls "$src"/../*.dsc)" .dsc)

# --- one case per target ----------------------------------------------------
case "$target" in
  web)
    # Compiled with emcc: the core, the dummy video driver (the web layer
    # presents the screen itself), the dummy joystick, the Unix timer and no
    # threads, audio or CD-ROM, configured by web/SDL_config.h.
    command -v emcc >/dev/null || bash "$repo/scripts/deps.sh" emscripten >&2
    config=$repo/web/SDL_config.h
    key=$( { echo "$version"; emcc --version | head -1; cat "$config" "$0"; } | sha256sum | cut -c1-12)
    prefix=$cache/sdl-web-$key
    if [ ! -f "$prefix/.complete" ]; then
      echo "build-sdl: compiling $version for the web into $prefix" >&2
      work=$(mktemp -d "$cache/.sdl-web.XXXXXX")
      trap 'rm -rf "$work"' EXIT
      mkdir -p "$work/include/SDL" "$work/lib/pkgconfig" "$work/obj"
      cp "$src"/include/*.h "$work/include/SDL/"
      cp "$config" "$work/include/SDL/SDL_config.h"
      sources=(
        SDL.c SDL_error.c SDL_fatal.c
        cpuinfo/SDL_cpuinfo.c
        events/SDL_active.c events/SDL_events.c events/SDL_expose.c events/SDL_keyboard.c
        events/SDL_mouse.c events/SDL_quit.c events/SDL_resize.c
        file/SDL_rwops.c
        joystick/SDL_joystick.c joystick/dummy/SDL_sysjoystick.c
        stdlib/SDL_getenv.c stdlib/SDL_iconv.c stdlib/SDL_malloc.c stdlib/SDL_qsort.c
        stdlib/SDL_stdlib.c stdlib/SDL_string.c
        thread/SDL_thread.c thread/generic/SDL_syscond.c thread/generic/SDL_sysmutex.c
        thread/generic/SDL_syssem.c thread/generic/SDL_systhread.c
        timer/SDL_timer.c timer/unix/SDL_systimer.c
        video/SDL_RLEaccel.c video/SDL_blit.c video/SDL_blit_0.c video/SDL_blit_1.c
        video/SDL_blit_A.c video/SDL_blit_N.c video/SDL_bmp.c video/SDL_cursor.c
        video/SDL_gamma.c video/SDL_pixels.c video/SDL_stretch.c video/SDL_surface.c
        video/SDL_video.c video/SDL_yuv.c video/SDL_yuv_sw.c
        video/dummy/SDL_nullevents.c video/dummy/SDL_nullmouse.c video/dummy/SDL_nullvideo.c
      )
      printf '%s\n' "${sources[@]}" | xargs -P "$(nproc)" -I{} sh -c '
        obj="$2/obj/$(echo "$1" | tr / _).o"
        emcc -O2 -I"$2/include/SDL" -I"$3/src" -I"$3/src/events" -I"$3/src/video" \
          -I"$3/src/joystick" -I"$3/src/timer" -I"$3/src/thread" -I"$3/src/thread/generic" \
          -c "$3/src/$1" -o "$obj"' _ {} "$work" "$src" >&2
      emar rcs "$work/lib/libSDL.a" "$work"/obj/*.o
      rm -rf "$work/obj"
      cat >"$work/lib/pkgconfig/sdl.pc" <<EOF
prefix=$prefix
Name: sdl
Description: classic SDL 1.2 ($version) compiled for the web
Version: 1.2.15
Cflags: -I\${prefix}/include/SDL -D_GNU_SOURCE=1
Libs: -L\${prefix}/lib -lSDL
EOF
      touch "$work/.complete"
      rm -rf "$prefix"
      mv "$work" "$prefix"
      trap - EXIT
    fi
    ;;
esac
echo "$prefix"
