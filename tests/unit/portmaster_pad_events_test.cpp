// The PortMaster port's pad changes: each press and release reaches the
// program once, whether SDL sends its event, only keeps the button's state
// (sdl12-compat's game-controller mode), or both.
#include <gtest/gtest.h>

#include <vector>

#include "pad_events.h"

namespace {

// One step at a poll: SDL's event for a button (-1 for none), and the
// buttons held as SDL_JoystickGetButton then reports them.
struct Step {
    int event_button;
    bool event_pressed;
    int held_button;  // the one button held, -1 for none
};

struct DeliveryCase {
    const char* name;
    std::vector<Step> steps;
    std::vector<int> delivered;  // button + 1 for its press, -(button + 1) for its release
};

// Runs the steps as the layer's poll does: SDL's event first (passed on when
// new), else the first change of the held state.
std::vector<int> deliver(const std::vector<Step>& steps)
{
    PadEvents pad;
    std::vector<int> out;
    for (const Step& step : steps) {
        if (step.event_button >= 0 && pad_event_is_new(&pad, step.event_button, step.event_pressed))
            out.push_back(step.event_pressed ? step.event_button + 1 : -(step.event_button + 1));
        bool held[kPadButtons] = {};
        if (step.held_button >= 0)
            held[step.held_button] = true;
        if (const int changed = pad_next_change(&pad, held); changed >= 0)
            out.push_back(held[changed] ? changed + 1 : -(changed + 1));
    }
    return out;
}

const DeliveryCase kDeliveryCases[] = {
    {"events only (SDL 2 alone)", {{kPadA, true, kPadA}, {kPadA, false, -1}}, {kPadA + 1, -(kPadA + 1)}},
    {"state only (no events come)", {{-1, false, kPadStart}, {-1, false, kPadStart}, {-1, false, -1}},
     {kPadStart + 1, -(kPadStart + 1)}},
    {"event after the state showed it: no repeat",
     {{-1, false, kPadBack}, {kPadBack, true, kPadBack}, {kPadBack, false, -1}}, {kPadBack + 1, -(kPadBack + 1)}},
    {"press and release between polls, events only", {{kPadX, true, -1}, {kPadX, false, -1}},
     {kPadX + 1, -(kPadX + 1)}},
    {"a button outside the pad: passed on, not recorded", {{40, true, -1}, {40, true, -1}}, {41, 41}},
};

TEST(PortmasterPadEvents, EachChangeIsDeliveredOnce)
{
    for (const DeliveryCase& c : kDeliveryCases)
        EXPECT_EQ(deliver(c.steps), c.delivered) << c.name;
}

TEST(PortmasterPadEvents, ChangesOfSeveralButtonsComeOneAtATime)
{
    PadEvents pad;
    bool held[kPadButtons] = {};
    held[kPadB] = held[kPadStart] = true;
    EXPECT_EQ(pad_next_change(&pad, held), kPadB);
    EXPECT_EQ(pad_next_change(&pad, held), kPadStart);
    EXPECT_EQ(pad_next_change(&pad, held), -1);
}

} // namespace
