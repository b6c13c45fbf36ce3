/*
 * Filters button changes through one shared delivered array, so a change either function reports
 * is not repeated by the other.
 */
#include "pad_events.h"

bool pad_event_is_new(PadEvents* pad, int button, bool pressed)
{
    if (button < 0 || button >= kPadButtons)
        return true;
    if (pad->delivered[button] == pressed)
        return false;
    pad->delivered[button] = pressed;
    return true;
}

int pad_next_change(PadEvents* pad, const bool held[kPadButtons])
{
    for (int button = 0; button < kPadButtons; ++button) {
        if (pad->delivered[button] != held[button]) {
            // Recording it lets repeated calls with the same held reach later buttons, then -1.
            pad->delivered[button] = held[button];
            return button;
        }
    }
    return -1;
}
