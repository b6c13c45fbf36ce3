#!/usr/bin/env bash
# Prints the folder that holds sdl12-compat's libSDL-1.2.so.0, for
#   LD_LIBRARY_PATH=$(bash scripts/sdl-compat-dir.sh) COMMAND
set -euo pipefail
source "$(dirname "$0")/sdl.sh"
sdl_compat_dir
