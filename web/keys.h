// The browser's keyboard as SDL 1.2 names its keys, and the on-screen
// buttons as the handheld's.
#pragma once

#include <SDL.h>

// The SDL key of a browser key event, from its `code` (the key's place) and
// its `key` (what it types): keys that type one ASCII character are that
// character's key (letters in lower case, as SDL reports them), the others
// come by their place; SDLK_UNKNOWN for keys SDL 1.2 has no name for.
SDLKey key_for_browser(const char* code, const char* key);

// The joystick button of an on-screen button's name ("START", "SELECT", "A",
// "B", "X", ...), or -1.
int button_for_name(const char* name);
