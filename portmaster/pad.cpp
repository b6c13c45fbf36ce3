#include "pad.h"

#include "handheld.h"

namespace {

// By label: START is START, SELECT (SDL 2's back) is SELECT, the face
// buttons and shoulders as named, the left stick's click the stick's click,
// the d-pad the stick's four directions.
constexpr int kHandheldForPad[kPadButtons] = {
    kButtonA, kButtonB, kButtonX, kButtonY, kButtonSelect, -1, kButtonStart, kButtonStickClick, -1,
    kButtonL, kButtonR, kButtonUp, kButtonDown, kButtonLeft, kButtonRight,
};

} // namespace

int handheld_button_for_pad(int pad_button)
{
    return pad_button >= 0 && pad_button < kPadButtons ? kHandheldForPad[pad_button] : -1;
}

bool present_pad_as_handheld(SDL_Event* event)
{
    if (event == nullptr || (event->type != SDL_JOYBUTTONDOWN && event->type != SDL_JOYBUTTONUP)
        || event->jbutton.which != 0)
        return true;
    const int button = handheld_button_for_pad(event->jbutton.button);
    if (button < 0)
        return false;
    event->jbutton.button = static_cast<Uint8>(button);
    return true;
}
