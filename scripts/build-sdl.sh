#!/usr/bin/env bash
# Builds SDL 1.2 from Debian's source package for a target and prints the
# folder it is installed in (include/SDL/, lib/libSDL.a, lib/pkgconfig/sdl.pc).
#
#   bash scripts/build-sdl.sh gp2x|web
#
# Targets:
#   gp2x          static library for the GP2X family's bundle, built with the
#                 ARMv4T toolchain of scripts/gp2x-toolchain.sh (musl, the old
#                 system-call entry): frame buffer video and the dummy driver,
#                 joystick, events and timers; no threads (the C library keeps
#                 one thread's pointer without the kernel), no audio, no X11.
#                 Its joystick driver is the handheld's own
#                 (handheld/sdl/SDL_sysjoystick.c, put in place of SDL's Linux
#                 driver): the GP2X buttons as joystick 0. The patches
#                 handheld/sdl/*.patch are applied to SDL's source first.
#   web           WebAssembly with emcc (Debian's emscripten): the core with
#                 the dummy video driver (the web layer shows the screen in the
#                 page itself), the dummy joystick and the Unix timer; no
#                 threads, audio or CD-ROM; configured by web/SDL_config.h
#                 instead of SDL's configure script.
#
# The source (apt-get source libsdl1.2, with Debian's patches) and each
# target's build are cached under ${FX_CACHE:-/var/cache/pixelfx}/
# (scripts/cache.sh); a build is made again when the source version, this
# script, the joystick driver, the patches or (gp2x) the toolchain changes.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
target=${1:?usage: build-sdl.sh gp2x|web}
source "$here/cache.sh"
jobs=$(nproc)

# --- The source, shared by every target -----------------------------------
# Debian's source package, fetched and unpacked once (scripts/debian-source.sh).
fetch_source() {
  src=$(bash "$here/debian-source.sh" libsdl1.2)
  key=$( { basename "$src"; cat "$0"; } | sha256sum | cut -c1-12)
}

# The handheld's joystick driver, which replaces SDL's Linux one, and our
# patches to SDL's own files, applied in name order.
joystick=$here/../handheld/sdl/SDL_sysjoystick.c
patches=("$here"/../handheld/sdl/*.patch)

# --- One case per target ----------------------------------------------------
# Configures and makes SDL from $src with $configure and $configure_args into
# the folder $1, whose final path is $2.
configure_and_make() {
  local dest=$1 out=$2 work=$1/.build
  echo "build-sdl.sh: building SDL 1.2 from $(basename "$src") for $target into $out"
  cp -a "$src/." "$work/"
  cp "$joystick" "$work/src/joystick/linux/SDL_sysjoystick.c"
  local patch
  for patch in "${patches[@]}"; do
    patch -d "$work" -p1 --quiet <"$patch"
  done
  (cd "$work" && "${configure[@]}" --prefix="$out" "${configure_args[@]}" >configure.log 2>&1 ||
     { tail -30 configure.log >&2; exit 1; })
  make -C "$work" -j "$jobs" >"$work/make.log" 2>&1 || { tail -30 "$work/make.log" >&2; exit 1; }
  make -C "$work" install DESTDIR="$work/.install" >/dev/null
  mv "$work/.install$out"/* "$dest/"
  rm -rf "$work"
}

configure_args=()
# What the handheld's SDL has: frame buffer video and the dummy driver,
# joystick, events, timers; no audio, CD-ROM, X11 or other video.
handheld_args=(
  --disable-shared --enable-static --disable-rpath
  --enable-video-fbcon --enable-video-dummy
  --enable-joystick --enable-events --enable-timers --enable-file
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
case $target in
  gp2x)
    toolchain=$(bash "$here/gp2x-toolchain.sh")
    export CC=$toolchain/bin/arm920t-gcc PKG_CONFIG_LIBDIR=/nonexistent
    configure=(./configure --host=arm-linux-gnueabi)
    configure_args=("${handheld_args[@]}" --disable-threads --disable-pthreads --disable-pth
      --disable-clock_gettime)
    fetch_source
    key=$( { echo "$key $toolchain"; cat "$joystick" "${patches[@]}"; } | sha256sum | cut -c1-12)
    cache_entry "sdl-$target-$key" configure_and_make
    ;;
  web)
    command -v emcc >/dev/null || bash "$here/deps.sh" emscripten >&2
    config=$here/../web/SDL_config.h
    fetch_source
    key=$( { echo "$key"; emcc -dumpversion; cat "$config"; } | sha256sum | cut -c1-12)
    compile_for_web() {
      local work=$1 out=$2
      echo "build-sdl.sh: compiling SDL 1.2 from $(basename "$src") for $target into $out"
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
    }
    cache_entry "sdl-$target-$key" compile_for_web
    ;;
  *)
    echo "build-sdl.sh: unknown target '$target' (gp2x, web)" >&2
    exit 2
    ;;
esac
echo "$cached"
