// The desktop layer's key map and frame-rate setting.
#include <gtest/gtest.h>

#include "controls.h"
#include "pacing.h"

namespace {

// Builds a key event as SDL would deliver it, with state matching the type, since the rewritten
// button event is checked for its state too.
SDL_Event key_event(Uint8 type, SDLKey key)
{
    SDL_Event event{};
    event.type = type;
    event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.sym = key;
    return event;
}

// Two keys may share a button, as Return and Escape do with 8, or Space and Tab with 9. Both press
// and release are tried, because a release left as a key event would leave the button held down.
TEST(Controls, MappedKeysBecomeJoystickZeroButtonsOthersStay)
{
    struct Case {
        SDLKey key;
        int button;  // -1: not mapped
    } cases[] = {
        {SDLK_UP, 0},       {SDLK_KP7, 1},    {SDLK_LEFT, 2},     {SDLK_END, 3},     {SDLK_DOWN, 4},
        {SDLK_PAGEDOWN, 5}, {SDLK_RIGHT, 6},  {SDLK_KP9, 7},      {SDLK_RETURN, 8},  {SDLK_ESCAPE, 8},
        {SDLK_SPACE, 9},    {SDLK_TAB, 9},    {SDLK_LSHIFT, 10},  {SDLK_r, 11},      {SDLK_a, 12},
        {SDLK_b, 13},       {SDLK_x, 14},     {SDLK_y, 15},       {SDLK_PLUS, 16},   {SDLK_MINUS, 17},
        {SDLK_KP5, 18},     {SDLK_F12, -1},   {SDLK_z, -1},       {SDLK_LCTRL, -1},
    };
    for (const Case& c : cases) {
        for (Uint8 type : {Uint8(SDL_KEYDOWN), Uint8(SDL_KEYUP)}) {
            SDL_Event event = key_event(type, c.key);
            // The event is rewritten in place. SDL_Event is a union, so from here on the key has
            // to be named from the table and not from the event.
            const bool rewritten = present_key_as_button(&event);
            EXPECT_EQ(rewritten, c.button >= 0) << SDL_GetKeyName(c.key);
            if (c.button < 0) {
                // A key without a button must come through with its type and symbol intact, for
                // whoever handles it next.
                EXPECT_EQ(event.type, type);
                EXPECT_EQ(event.key.keysym.sym, c.key);
                continue;
            }
            const bool down = type == SDL_KEYDOWN;
            EXPECT_EQ(event.type, down ? SDL_JOYBUTTONDOWN : SDL_JOYBUTTONUP) << SDL_GetKeyName(c.key);
            EXPECT_EQ(event.jbutton.which, 0);
            EXPECT_EQ(event.jbutton.button, c.button) << SDL_GetKeyName(c.key);
            EXPECT_EQ(event.jbutton.state, down ? SDL_PRESSED : SDL_RELEASED);
        }
    }
}

TEST(Controls, OtherEventsPassUnchanged)
{
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    EXPECT_FALSE(present_key_as_button(&quit));
    EXPECT_EQ(quit.type, SDL_QUIT);
    SDL_Event button{};
    button.type = SDL_JOYBUTTONDOWN;
    button.jbutton.button = 3;
    // A genuine button event is not a key, so it is reported as not rewritten and keeps its
    // number.
    EXPECT_FALSE(present_key_as_button(&button));
    EXPECT_EQ(button.jbutton.button, 3);
    EXPECT_FALSE(present_key_as_button(nullptr));
}

// Unset and empty both mean the default of 30 and count as valid. Text that is not a whole number
// from 0 to 1000 also gives 30, but is reported as invalid; 0 is accepted and means unpaced.
TEST(Pacing, RateVariableTakesWholeNumbersUpToTheLimitElseTheDefault)
{
    struct Case {
        const char* text;
        int rate;
        bool valid;
    } cases[] = {
        {nullptr, 30, true}, {"", 30, true},    {"0", 0, true},        {"60", 60, true},
        {"1000", 1000, true}, {"1001", 30, false}, {"-5", 30, false},  {"12fps", 30, false},
        {"fast", 30, false}, {" ", 30, false},   {"99999999999999999999", 30, false},
    };
    for (const Case& c : cases) {
        // Starts with the opposite of the expected answer, so a call that never sets the flag
        // fails.
        bool valid = !c.valid;
        EXPECT_EQ(frame_rate_from(c.text, &valid), c.rate) << (c.text ? c.text : "unset");
        EXPECT_EQ(valid, c.valid) << (c.text ? c.text : "unset");
    }
}

// Times are in nanoseconds. After a frame the next one is due a period later on the beat: 350 is
// late for 300 but goes at once, and the next is still due at 400. At 900 the frame is 400 ms
// late, more than a period, so the beat starts anew and 950 waits for 1000.
TEST(Pacing, FramesAreDueOnTheBeatLateOnesAtOnceAndALongStallRestartsIt)
{
    constexpr long long kMs = 1000000;
    FramePacer pacer;
    pacer_init(&pacer, 10);  // a period of 100 ms
    struct Step {
        long long now_ms, due_ms;
    } steps[] = {
        {0, 0},      // the first frame: at once, the beat starts
        {30, 100},   // early: waits for its turn
        {120, 200},
        {350, 350},  // 50 ms late: at once, and the beat is kept
        {380, 400},
        {900, 900},  // a stall of more than a period: at once, the beat restarts
        {950, 1000},
    };
    for (const Step& step : steps)
        EXPECT_EQ(pacer_due(&pacer, step.now_ms * kMs), step.due_ms * kMs) << "at " << step.now_ms << " ms";

    // At rate 0 a frame is due whenever it is asked for, even when the clock value goes back from
    // 5 to 3.
    FramePacer unpaced;
    pacer_init(&unpaced, 0);
    for (long long now : {0LL, 5LL, 3LL})
        EXPECT_EQ(pacer_due(&unpaced, now), now);
}

} // namespace
