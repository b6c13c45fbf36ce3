// Linked into the programs in desktop builds with
// -Wl,--wrap=SDL_PollEvent -Wl,--wrap=SDL_UpdateRect: their calls come here
// first and go on to SDL's own functions (__real_...). Each poll still takes
// at most one event from SDL's queue, and quit requests pass unchanged.
#include <SDL.h>

#include <cstdio>
#include <cstdlib>

#include "controls.h"
#include "pacing.h"

namespace {

FramePacer pacer;
bool pacer_ready = false;

void set_up_pacer()
{
    const char* text = std::getenv(kFrameRateVariable);
    bool valid = true;
    const int rate = frame_rate_from(text, &valid);
    if (!valid)
        std::fprintf(stderr, "%s=%s is not a frame rate from 0 to %d; using %d\n", kFrameRateVariable, text,
                     kMaxFrameRate, rate);
    pacer_init(&pacer, rate);
    pacer_ready = true;
}

} // namespace

extern "C" {

int __real_SDL_PollEvent(SDL_Event* event);
void __real_SDL_UpdateRect(SDL_Surface* surface, Sint32 x, Sint32 y, Uint32 w, Uint32 h);

int __wrap_SDL_PollEvent(SDL_Event* event)
{
    const int taken = __real_SDL_PollEvent(event);
    if (taken != 0)
        present_key_as_button(event);
    return taken;
}

void __wrap_SDL_UpdateRect(SDL_Surface* surface, Sint32 x, Sint32 y, Uint32 w, Uint32 h)
{
    if (!pacer_ready)
        set_up_pacer();
    pace_frame(&pacer);
    __real_SDL_UpdateRect(surface, x, y, w, h);
}

} // extern "C"
