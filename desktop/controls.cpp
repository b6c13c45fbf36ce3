#include "controls.h"

#include <cstring>

namespace {

struct KeyButton {
    SDLKey key;
    Uint8 button;
};

// Arrows and the keypad for the eight directions (keypad 5 is the stick
// click), Enter or Escape for START, Space or Tab for SELECT, the shift keys
// or L and R for the shoulder buttons, the letters A, B, X, Y for their
// buttons, + and - for the volume.
constexpr KeyButton kKeyMap[] = {
    {SDLK_UP, kButtonUp},           {SDLK_KP8, kButtonUp},
    {SDLK_HOME, kButtonUpLeft},     {SDLK_KP7, kButtonUpLeft},
    {SDLK_LEFT, kButtonLeft},       {SDLK_KP4, kButtonLeft},
    {SDLK_END, kButtonDownLeft},    {SDLK_KP1, kButtonDownLeft},
    {SDLK_DOWN, kButtonDown},       {SDLK_KP2, kButtonDown},
    {SDLK_PAGEDOWN, kButtonDownRight}, {SDLK_KP3, kButtonDownRight},
    {SDLK_RIGHT, kButtonRight},     {SDLK_KP6, kButtonRight},
    {SDLK_PAGEUP, kButtonUpRight},  {SDLK_KP9, kButtonUpRight},
    {SDLK_RETURN, kButtonStart},    {SDLK_KP_ENTER, kButtonStart}, {SDLK_ESCAPE, kButtonStart},
    {SDLK_SPACE, kButtonSelect},    {SDLK_TAB, kButtonSelect},
    {SDLK_l, kButtonL},             {SDLK_LSHIFT, kButtonL},
    {SDLK_r, kButtonR},             {SDLK_RSHIFT, kButtonR},
    {SDLK_a, kButtonA},             {SDLK_b, kButtonB},
    {SDLK_x, kButtonX},             {SDLK_y, kButtonY},
    {SDLK_PLUS, kButtonVolumeUp},   {SDLK_EQUALS, kButtonVolumeUp}, {SDLK_KP_PLUS, kButtonVolumeUp},
    {SDLK_MINUS, kButtonVolumeDown}, {SDLK_KP_MINUS, kButtonVolumeDown},
    {SDLK_KP5, kButtonStickClick},  {SDLK_c, kButtonStickClick},
};

} // namespace

int button_for_key(SDLKey key)
{
    for (const KeyButton& entry : kKeyMap)
        if (entry.key == key)
            return entry.button;
    return -1;
}

bool present_key_as_button(SDL_Event* event)
{
    if (event == nullptr || (event->type != SDL_KEYDOWN && event->type != SDL_KEYUP))
        return false;
    const int button = button_for_key(event->key.keysym.sym);
    if (button < 0)
        return false;
    const bool pressed = event->type == SDL_KEYDOWN;
    std::memset(event, 0, sizeof *event);
    event->jbutton.type = pressed ? SDL_JOYBUTTONDOWN : SDL_JOYBUTTONUP;
    event->jbutton.which = 0;
    event->jbutton.button = static_cast<Uint8>(button);
    event->jbutton.state = pressed ? SDL_PRESSED : SDL_RELEASED;
    return true;
}
