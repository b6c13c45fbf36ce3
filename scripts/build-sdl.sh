#!/usr/bin/env bash
# Builds SDL 1.2 from Debian's source package for a target and prints the
# folder it is installed in (include/SDL/, lib/libSDL.a, lib/pkgconfig/sdl.pc).
#
#   bash scripts/build-sdl.sh web
#
# Targets:
#   web  WebAssembly with emcc (Debian's emscripten): the core with the dummy
#        video driver (the web layer shows the screen in the page itself),
#        the dummy joystick and the Unix timer; no threads, audio or CD-ROM;
#        configured by web/SDL_config.h instead of SDL's configure script.
#
# The source (apt-get source libsdl1.2, with Debian's patches) and each
# target's build are cached under ${FX_CACHE:-/var/cache/pixelfx}/; a build is
# made again when the source version or this script changes.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
target=${1:?usage: build-sdl.sh web}
cache=${FX_CACHE:-/var/cache/pixelfx}
jobs=$(nproc)

# --- The source, shared by every target -----------------------------------
# apt reads a private configuration: deb-src lines for the archive this
# machine's apt is configured for, and its own lists, so the machine's apt
# state stays as it is.
fetch_source() {
  local apt=$cache/apt-src
  mkdir -p "$apt/sources.list.d" "$apt/lists/partial" "$apt/archives/partial"
  : >"$apt/sources.list"
  local f
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -s "$f" ] && sed -n 's/^deb \(.*\)/deb-src \1/p' "$f" >>"$apt/sources.list"
  done
  rm -f "$apt/sources.list.d/"*
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -s "$f" ] && sed 's/^Types:.*/Types: deb-src/' "$f" >"$apt/sources.list.d/$(basename "$f")"
  done
  cat >"$apt/apt.conf" <<EOF
Dir::Etc::sourcelist "$apt/sources.list";
Dir::Etc::sourceparts "$apt/sources.list.d";
Dir::State::lists "$apt/lists";
Dir::Cache::archives "$apt/archives";
APT::Sandbox::User "root";
EOF
  export APT_CONFIG=$apt/apt.conf

  local version
  version=$(apt-cache showsrc libsdl1.2 2>/dev/null | sed -n 's/^Version: //p' | sort -V | tail -1) || true
  if [ -z "$version" ]; then
    apt-get update -qq >&2
    version=$(apt-cache showsrc libsdl1.2 | sed -n 's/^Version: //p' | sort -V | tail -1)
  fi
  src=$cache/sdl-src/libsdl1.2-$version
  if [ ! -f "$src/.complete" ]; then
    rm -rf "$src"
    mkdir -p "$src.tmp"
    (cd "$src.tmp" && apt-get source -qq "libsdl1.2=$version" >&2)
    mv "$src.tmp"/libsdl1.2-*/ "$src"
    rm -rf "$src.tmp"
    touch "$src/.complete"
  fi
  key=$( { echo "$version"; cat "$0"; } | sha256sum | cut -c1-12)
}

# --- One case per target ----------------------------------------------------
case $target in
  web)
    command -v emcc >/dev/null || bash "$here/deps.sh" emscripten >&2
    config=$here/../web/SDL_config.h
    fetch_source
    key=$( { echo "$key"; emcc -dumpversion; cat "$config"; } | sha256sum | cut -c1-12)
    out=$cache/sdl-$target-$key
    if [ ! -f "$out/.complete" ]; then
      echo "build-sdl.sh: compiling SDL 1.2 from $(basename "$src") for $target into $out" >&2
      work=$(mktemp -d "$cache/.sdl-$target.XXXXXX")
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
      # SDL's own sources, compiled as they are: their warnings are not ours.
      printf '%s\n' "${sources[@]}" | xargs -P "$jobs" -I{} sh -c '
        emcc -O2 -w -I"$2/include/SDL" -I"$3/src" -I"$3/src/events" -I"$3/src/video" \
          -I"$3/src/joystick" -I"$3/src/timer" -I"$3/src/thread" -I"$3/src/thread/generic" \
          -c "$3/src/$1" -o "$2/obj/$(echo "$1" | tr / _).o"' _ {} "$work" "$src" >&2
      emar rcs "$work/lib/libSDL.a" "$work"/obj/*.o
      rm -rf "$work/obj"
      cat >"$work/lib/pkgconfig/sdl.pc" <<EOF
prefix=$out
Name: sdl
Description: SDL 1.2 ($(basename "$src")) compiled for the web
Version: 1.2.15
Cflags: -I\${prefix}/include/SDL -D_GNU_SOURCE=1
Libs: -L\${prefix}/lib -lSDL
EOF
      touch "$work/.complete"
      rm -rf "$out"
      mv "$work" "$out"
      trap - EXIT
      # Earlier builds for this target are not needed any more.
      find "$cache" -maxdepth 1 -name "sdl-$target-*" ! -name "$(basename "$out")" -exec rm -rf {} +
    fi
    ;;
  *)
    echo "build-sdl.sh: unknown target '$target' (web)" >&2
    exit 2
    ;;
esac
echo "$out"
