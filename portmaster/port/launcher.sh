#!/bin/bash
# PortMaster's launcher for @TITLE@ (the port pixelfx). scripts/portmaster.sh
# makes one for each program from this file, @PROGRAM@ and @TITLE@ filled in.

XDG_DATA_HOME=${XDG_DATA_HOME:-$HOME/.local/share}

if [ -d "/opt/system/Tools/PortMaster/" ]; then
  controlfolder="/opt/system/Tools/PortMaster"
elif [ -d "/opt/tools/PortMaster/" ]; then
  controlfolder="/opt/tools/PortMaster"
elif [ -d "$XDG_DATA_HOME/PortMaster/" ]; then
  controlfolder="$XDG_DATA_HOME/PortMaster"
else
  controlfolder="/roms/ports/PortMaster"
fi

source "$controlfolder/control.txt"
[ -f "$controlfolder/mod_${CFW_NAME}.txt" ] && source "$controlfolder/mod_${CFW_NAME}.txt"
get_controls

GAMEDIR="/$directory/ports/pixelfx"
cd "$GAMEDIR" || exit 1
> "$GAMEDIR/log.txt" && exec > >(tee "$GAMEDIR/log.txt") 2>&1

# sdl12-compat (libs.aarch64/libSDL-1.2.so.0) over the device's SDL 2; the pad
# as SDL 2's game controller, which the program takes as the GP2X's buttons.
export LD_LIBRARY_PATH="$GAMEDIR/libs.${DEVICE_ARCH}:$LD_LIBRARY_PATH"
export SDL_GAMECONTROLLERCONFIG="$sdl_controllerconfig"
export SDL12COMPAT_USE_GAME_CONTROLLERS=1
export SDL12COMPAT_SCALE_METHOD=nearest

# The run bit is set here: the card may be exFAT, which keeps none.
$ESUDO chmod +x "$GAMEDIR/@PROGRAM@.${DEVICE_ARCH}"

# The quit hotkey: SIGTERM to the program, which ends cleanly.
$GPTOKEYB "@PROGRAM@.${DEVICE_ARCH}" &
pm_platform_helper "$GAMEDIR/@PROGRAM@.${DEVICE_ARCH}"
./@PROGRAM@.${DEVICE_ARCH}

pm_finish
