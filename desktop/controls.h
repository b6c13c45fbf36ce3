// The desktop's stand-in for the handheld's controls: the keyboard, presented
// to the programs as joystick 0 with the handheld's button numbers.
#pragma once

#include <SDL.h>

#include "handheld.h"

// The button a key stands for, or -1 for a key that stands for none.
int button_for_key(SDLKey key);

// Rewrites a press or release of a mapped key as the press or release of its
// button on joystick 0; every other event stays as it is. True when the event
// was rewritten.
bool present_key_as_button(SDL_Event* event);
