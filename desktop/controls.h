// The desktop's stand-in for the handheld's controls: the keyboard, presented
// to the programs as joystick 0 with the handheld's button numbers.
#pragma once

#include <SDL.h>

// The handheld's joystick buttons.
enum HandheldButton : Uint8 {
    kButtonUp = 0,
    kButtonUpLeft = 1,
    kButtonLeft = 2,
    kButtonDownLeft = 3,
    kButtonDown = 4,
    kButtonDownRight = 5,
    kButtonRight = 6,
    kButtonUpRight = 7,
    kButtonStart = 8,
    kButtonSelect = 9,
    kButtonL = 10,
    kButtonR = 11,
    kButtonA = 12,
    kButtonB = 13,
    kButtonX = 14,
    kButtonY = 15,
    kButtonVolumeUp = 16,
    kButtonVolumeDown = 17,
    kButtonStickClick = 18,
};

// The button a key stands for, or -1 for a key that stands for none.
int button_for_key(SDLKey key);

// Rewrites a press or release of a mapped key as the press or release of its
// button on joystick 0; every other event stays as it is. True when the event
// was rewritten.
bool present_key_as_button(SDL_Event* event);
