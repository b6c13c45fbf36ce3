#!/usr/bin/env bash
# Prints the folder that holds sdl12-compat's libSDL-1.2.so.0.
set -euo pipefail
lib=$(dpkg -L libsdl1.2-compat | grep -m1 '/libSDL-1\.2\.so\.0$')
dirname "$lib"
