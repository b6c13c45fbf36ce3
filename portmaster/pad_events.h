// The pad's button changes, delivered once each whether or not SDL sends
// them as events. Through sdl12-compat's game-controller mode the pad's
// state is kept (SDL_JoystickGetButton) but its button events may never
// come, so the layer reads the state at every poll and makes an event of
// each change; events that do come for a change already made one are
// dropped.
#pragma once

#include "pad.h"

struct PadEvents {
    bool delivered[kPadButtons] = {};  // each button as the program last heard of it
};

// For an event from SDL: a press (pressed) or release of pad button
// `button`. True when the program has not yet heard of that change, which
// is then recorded; false for a repeat, to be dropped. Buttons outside the
// pad's range give true and record nothing.
bool pad_event_is_new(PadEvents* pad, int button, bool pressed);

// The first button whose state in `held` (one entry per pad button) differs
// from what the program last heard, recorded as heard; -1 when none does.
int pad_next_change(PadEvents* pad, const bool held[kPadButtons]);
