// Linked into the programs in desktop builds with
// -Wl,--wrap=SDL_PollEvent -Wl,--wrap=SDL_UpdateRect -Wl,--wrap=SDL_SetVideoMode:
// their calls come here first and go on to SDL's own functions (__real_...).
// Each poll still takes at most one event from SDL's queue, quit requests
// pass unchanged, and the window that a video mode opens is named after the
// program.
#include <SDL.h>

#include <cstdio>
#include <cstdlib>

#include "controls.h"
#include "pacing.h"
#include "window_name.h"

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
SDL_Surface* __real_SDL_SetVideoMode(int width, int height, int bpp, Uint32 flags);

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

// The title (and icon title) that a task bar or window list shows.
SDL_Surface* __wrap_SDL_SetVideoMode(int width, int height, int bpp, Uint32 flags)
{
    SDL_Surface* screen = __real_SDL_SetVideoMode(width, height, bpp, flags);
    if (screen != nullptr)
        SDL_WM_SetCaption(kWindowName, kWindowName);
    return screen;
}

} // extern "C"
