// The PortMaster port's pad: every SDL 2 game-controller button, by the number
// sdl12-compat gives it on joystick 0, as the handheld button the programs
// expect, or none.
#include <gtest/gtest.h>

#include "handheld.h"
#include "pad.h"

namespace {

constexpr int kNone = -1;

// SDL 2's game-controller button numbers, written out rather than taken from
// pad.h, so that a wrong order there shows here.
struct PadCase {
    int pad;
    const char* name;
    int handheld;
} const kPadCases[] = {
    {0, "a", kButtonA},
    {1, "b", kButtonB},
    {2, "x", kButtonX},
    {3, "y", kButtonY},
    {4, "back", kButtonSelect},
    {5, "guide", kNone},
    {6, "start", kButtonStart},
    {7, "left stick", kButtonStickClick},
    {8, "right stick", kNone},
    {9, "left shoulder", kButtonL},
    {10, "right shoulder", kButtonR},
    {11, "d-pad up", kButtonUp},
    {12, "d-pad down", kButtonDown},
    {13, "d-pad left", kButtonLeft},
    {14, "d-pad right", kButtonRight},
    {15, "past the d-pad (SDL 2.0.14's misc1)", kNone},
    {255, "the largest SDL 1.2 button number", kNone},
    {-1, "negative", kNone},
};

TEST(PortmasterPad, EachControllerButtonIsItsHandheldButtonOrNone)
{
    for (const PadCase& c : kPadCases)
        EXPECT_EQ(handheld_button_for_pad(c.pad), c.handheld) << c.pad << " (" << c.name << ")";
}

TEST(PortmasterPad, ButtonEventsOnThePadAreRewrittenOrDroppedOthersPass)
{
    for (const PadCase& c : kPadCases) {
        if (c.pad < 0 || c.pad > 255)
            continue;
        for (const Uint8 type : {SDL_JOYBUTTONDOWN, SDL_JOYBUTTONUP}) {
            SDL_Event event{};
            event.type = type;
            event.jbutton.type = type;
            event.jbutton.which = 0;
            event.jbutton.button = static_cast<Uint8>(c.pad);
            event.jbutton.state = type == SDL_JOYBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
            const bool kept = present_pad_as_handheld(&event);
            EXPECT_EQ(kept, c.handheld != kNone) << c.name;
            if (kept) {
                EXPECT_EQ(static_cast<int>(event.jbutton.button), c.handheld) << c.name;
                EXPECT_EQ(event.type, type) << c.name;
            }
        }
    }

    // A second joystick's buttons, and everything that is not a button, stay as they are.
    SDL_Event other{};
    other.type = SDL_JOYBUTTONDOWN;
    other.jbutton.type = SDL_JOYBUTTONDOWN;
    other.jbutton.which = 1;
    other.jbutton.button = 5;
    EXPECT_TRUE(present_pad_as_handheld(&other));
    EXPECT_EQ(static_cast<int>(other.jbutton.button), 5);
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.keysym.sym = SDLK_RETURN;
    EXPECT_TRUE(present_pad_as_handheld(&key));
    EXPECT_EQ(key.key.keysym.sym, SDLK_RETURN);
    EXPECT_TRUE(present_pad_as_handheld(nullptr));
}

} // namespace
