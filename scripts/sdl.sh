# Which SDL 1.2 implementation a command runs against; sourced by the scripts.
#   sdl_compat_dir          prints the folder that holds sdl12-compat's libSDL-1.2.so.0
#   with_sdl classic CMD..  runs CMD against classic SDL 1.2 (the linked library)
#   with_sdl compat CMD..   runs CMD with sdl12-compat's folder first on LD_LIBRARY_PATH
# CMD may be a shell function.

sdl_compat_dir() {
  local lib
  lib=$(dpkg -L libsdl1.2-compat | grep -m1 '/libSDL-1\.2\.so\.0$') || return 1
  dirname "$lib"
}

with_sdl() {
  local which=$1
  shift
  case "$which" in
    classic) "$@" ;;
    compat)
      local dir
      dir=$(sdl_compat_dir) || { echo "sdl12-compat is not installed" >&2; return 1; }
      LD_LIBRARY_PATH="$dir${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}" "$@"
      ;;
    *) echo "with_sdl: classic or compat, not '$which'" >&2; return 2 ;;
  esac
}
