// The PortMaster device's pad as the programs know the handheld's controls.
// sdl12-compat, with SDL12COMPAT_USE_GAME_CONTROLLERS=1, presents the pad as
// joystick 0 with SDL 2's game-controller buttons, numbered in this order;
// the programs expect the handheld's button numbers (handheld.h).
#pragma once

#include <SDL.h>

enum ControllerButton {
    kPadA, kPadB, kPadX, kPadY, kPadBack, kPadGuide, kPadStart, kPadLeftStick, kPadRightStick,
    kPadLeftShoulder, kPadRightShoulder, kPadUp, kPadDown, kPadLeft, kPadRight,
    kPadButtons
};

// The handheld's button for a game-controller button, or -1 for one that
// stands for none (guide, right stick, anything past the d-pad).
int handheld_button_for_pad(int pad_button);

// Rewrites a press or release of a pad button on joystick 0 as its handheld
// button. False when the event stands for no button and is to be dropped;
// every other event stays as it is and gives true.
bool present_pad_as_handheld(SDL_Event* event);
