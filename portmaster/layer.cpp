// Linked into the PortMaster port's programs with -Wl,--wrap=NAME for each
// function below: the programs' calls come here first and go on to the real
// functions (__real_NAME). SDL 1.2 is sdl12-compat over the device's SDL 2.
//
// - SDL_Init asks sdl12-compat for the pad as a game controller
//   (SDL12COMPAT_USE_GAME_CONTROLLERS=1) and for nearest pixels wherever it
//   scales (SDL12COMPAT_SCALE_METHOD=nearest), unless the environment says
//   otherwise; SDL 2 turns SIGTERM (the quit hotkey) into a quit request.
// - The screen fills the panel (the size SDL reports before any mode is set,
//   fullscreen; or a window of the size FX_PANEL names), enlarged by the
//   largest whole factor that fits, centred on black, nearest pixels:
//   - where the factor fills the panel exactly (driftfx's 320 x 240 on a
//     640 x 480 panel), SDL 2 enlarges: SDL's mode is the program's own
//     size, and sdl12-compat scales its screen to the panel with nearest
//     pixels (fullscreen: to the desktop's size, which is then a whole
//     multiple; FX_PANEL: SDL12COMPAT_WINDOW_SCALING), so that a device's
//     GPU does it and only the program's screen is uploaded;
//   - elsewhere SDL's mode is the panel; SDL 2 shows a panel-sized picture
//     at its own size, so no scaling of its own blurs it.
//   Either way the program draws on a surface of the size and depth it
//   asked for, and each update shows the updated part on SDL's screen (the
//   desktop layer's scaler). A 16-bit screen is widened on the way onto a
//   32-bit SDL screen, as SDL 2 widens it: sdl12-compat then copies it into
//   SDL 2's 32-bit texture instead of converting every pixel.
// - Every update waits for its turn (FX_FPS, as on the desktop).
// - Pad buttons become the handheld's (pad.h); a button that stands for
//   none is dropped. Each change of joystick 0's buttons is delivered once,
//   from SDL's event or, where none comes, from the button's state read at
//   the poll (pad_events.h): through sdl12-compat's game-controller mode the
//   state is kept but the events may not come.
// - A pending quit request (SIGTERM, the quit hotkey) is the next event the
//   program gets, ahead of any others: the programs take one event a frame.
// - The hand-off to the handheld's menu program (execl) becomes a clean exit:
//   SDL shut down, status 0, and PortMaster's launcher goes on.
//
// In the copy, the program's own updates still reach SDL as it made them, on
// its own surface (where SDL does nothing), so that the test hook sees them.
#include <SDL.h>

#include <cstdio>
#include <cstdlib>

#include "pacing.h"
#include "pad.h"
#include "pad_events.h"
#include "pixel.h"
#include "scaling.h"
#include "screen.h"

extern "C" {
int __real_SDL_Init(Uint32 flags);
SDL_Surface* __real_SDL_SetVideoMode(int width, int height, int bpp, Uint32 flags);
int __real_SDL_PollEvent(SDL_Event* event);
SDL_Joystick* __real_SDL_JoystickOpen(int index);
void __real_SDL_JoystickClose(SDL_Joystick* joystick);
void __real_SDL_UpdateRect(SDL_Surface* surface, Sint32 x, Sint32 y, Uint32 w, Uint32 h);
void __real_SDL_UpdateRects(SDL_Surface* surface, int count, SDL_Rect* rects);
int __real_SDL_Flip(SDL_Surface* surface);
void __real_SDL_FreeSurface(SDL_Surface* surface);
void __real_SDL_Quit(void);
}

namespace {

struct Port {
    bool panel_read = false;
    bool panel_named = false;        // by FX_PANEL, not by SDL
    Panel panel;
    SDL_Surface* program = nullptr;  // what the program draws on; null when its calls pass straight to SDL
    SDL_Surface* shown = nullptr;    // SDL's screen, the panel
    Scaler scaler;
    SDL_Joystick* pad = nullptr;     // joystick 0, while the program has it open
    PadEvents pad_events;
};
// Never destroyed: none of the layer's memory is freed at exit among the
// program's own frees (the test hook counts those).
Port& port = *new Port;

// The panel, from FX_PANEL or from the desktop's size that SDL reports
// before the first mode is set.
void read_panel()
{
    if (port.panel_read)
        return;
    port.panel_read = true;
    bool valid = true;
    const char* text = std::getenv(kPanelVariable);
    port.panel = panel_from(text, &valid);
    if (!valid)
        std::fprintf(stderr, "%s=%s is not a panel such as 640x480x16; using the one SDL reports\n", kPanelVariable,
                     text);
    port.panel_named = port.panel.w > 0;
    if (port.panel_named)
        return;
    const SDL_VideoInfo* info = SDL_GetVideoInfo();
    if (info != nullptr && info->current_w > 0 && info->current_h > 0) {
        port.panel.w = info->current_w;
        port.panel.h = info->current_h;
    }
}

void show(const SDL_Rect& part)
{
    SDL_Surface* shown = port.shown;
    if (shown == nullptr || port.program == nullptr)
        return;
    if (SDL_MUSTLOCK(shown) && SDL_LockSurface(shown) < 0)
        return;
    SDL_Rect written = scale_part(port.scaler, port.program, part, shown);
    if (SDL_MUSTLOCK(shown))
        SDL_UnlockSurface(shown);
    if (written.w > 0)
        __real_SDL_UpdateRects(shown, 1, &written);
}

void release_program_screen()
{
    if (port.program != nullptr)
        __real_SDL_FreeSurface(port.program);
    port.program = nullptr;
}

bool is_program_screen(const SDL_Surface* surface)
{
    return surface != nullptr && surface == port.program;
}

// The whole factor at which a w x h screen fills the panel exactly; 0 for none.
int exact_factor(int w, int h, const Panel& panel)
{
    if (panel.w % w != 0 || panel.h % h != 0 || panel.w / w != panel.h / h)
        return 0;
    return panel.w / w;
}

// A window (FX_PANEL) of the program's size is enlarged by sdl12-compat at
// the factor; fullscreen, it fills the desktop's size by itself.
void let_sdl_enlarge(int factor)
{
    if (!port.panel_named)
        return;
    char text[16];
    std::snprintf(text, sizeof text, "%d", factor);
    setenv("SDL12COMPAT_WINDOW_SCALING", text, 1);
}

SDL_Rect whole(const SDL_Surface* surface)
{
    return {0, 0, static_cast<Uint16>(surface->w), static_cast<Uint16>(surface->h)};
}

} // namespace

extern "C" {

// The surface the program draws on in place of SDL's screen, for the test
// hook (the name the desktop layer gives it too).
__attribute__((visibility("default"))) SDL_Surface* desktop_program_screen(void)
{
    return port.program;
}

int __wrap_SDL_Init(Uint32 flags)
{
    setenv("SDL12COMPAT_USE_GAME_CONTROLLERS", "1", 0);
    setenv("SDL12COMPAT_SCALE_METHOD", "nearest", 0);
    return __real_SDL_Init(flags);
}

SDL_Surface* __wrap_SDL_SetVideoMode(int width, int height, int bpp, Uint32 flags)
{
    read_panel();
    if ((flags & SDL_OPENGL) != 0 || bpp == 8 || width <= 0 || height <= 0 || port.panel.w <= 0) {
        release_program_screen();
        port.shown = __real_SDL_SetVideoMode(width, height, bpp, flags);
        return port.shown;
    }
    const int factor = exact_factor(width, height, port.panel);
    if (factor > 0 && bpp != 16) {
        release_program_screen();
        let_sdl_enlarge(factor);
        port.shown = __real_SDL_SetVideoMode(width, height, bpp,
                                             port.panel_named ? flags & ~SDL_FULLSCREEN : flags | SDL_FULLSCREEN);
        return port.shown;
    }
    // SDL's screen is 32-bit (SDL 2's texture format): the layer widens the
    // program's 16-bit pixels itself in its one pass, and sdl12-compat's own
    // conversion of every pixel at each present has nothing left to do.
    Uint32 shown_flags = flags & ~(SDL_FULLSCREEN | SDL_HWSURFACE | SDL_DOUBLEBUF);
    if (!port.panel_named)
        shown_flags |= SDL_FULLSCREEN;
    int shown_w = port.panel.w, shown_h = port.panel.h;
    if (factor > 0) {
        shown_w = width;  // SDL 2 enlarges
        shown_h = height;
        let_sdl_enlarge(factor);
    }
    port.shown = __real_SDL_SetVideoMode(shown_w, shown_h, bpp == 16 ? 32 : bpp, shown_flags);
    if (port.shown == nullptr) {
        release_program_screen();
        return nullptr;
    }
    // The program's screen: 16-bit 5-6-5 as it asked where the layer
    // converts, else SDL's own format.
    const SDL_PixelFormat* format = port.shown->format;
    const bool converting = bpp == 16 && converts_to(format);
    const int bits = converting ? 16 : format->BitsPerPixel;
    const Uint32 rmask = converting ? 0xF800 : format->Rmask, gmask = converting ? 0x07E0 : format->Gmask,
                 bmask = converting ? 0x001F : format->Bmask, amask = converting ? 0 : format->Amask;
    SDL_Surface* program = port.program;
    if (program == nullptr || program->w != width || program->h != height || program->format->BitsPerPixel != bits
        || program->format->Rmask != rmask || program->format->Gmask != gmask || program->format->Bmask != bmask) {
        release_program_screen();
        program = SDL_CreateRGBSurface(SDL_SWSURFACE, width, height, bits, rmask, gmask, bmask, amask);
        if (program == nullptr)
            return nullptr;
        port.program = program;
    }
    scaler_init(&port.scaler, width, height, program->format->BytesPerPixel,
                fit_area(width, height, port.shown->w, port.shown->h));
    if (converting)
        scaler_convert(&port.scaler, program->format, format, sdl_widening());
    clear_pixels(program);  // as SDL clears its screen at every mode
    if (SDL_MUSTLOCK(port.shown) && SDL_LockSurface(port.shown) < 0)
        return program;
    clear_pixels(port.shown);  // black around the enlarged screen
    if (SDL_MUSTLOCK(port.shown))
        SDL_UnlockSurface(port.shown);
    SDL_Rect panel = whole(port.shown);
    __real_SDL_UpdateRects(port.shown, 1, &panel);
    return program;
}

SDL_Joystick* __wrap_SDL_JoystickOpen(int index)
{
    SDL_Joystick* joystick = __real_SDL_JoystickOpen(index);
    if (index == 0 && joystick != nullptr)
        port.pad = joystick;
    return joystick;
}

void __wrap_SDL_JoystickClose(SDL_Joystick* joystick)
{
    if (joystick != nullptr && joystick == port.pad)
        port.pad = nullptr;
    __real_SDL_JoystickClose(joystick);
}

int __wrap_SDL_PollEvent(SDL_Event* event)
{
    if (event == nullptr)
        return __real_SDL_PollEvent(event);
    SDL_PumpEvents();
    if (SDL_PeepEvents(event, 1, SDL_GETEVENT, SDL_QUITMASK) > 0)
        return 1;
    while (__real_SDL_PollEvent(event) != 0) {
        const bool pad_button = (event->type == SDL_JOYBUTTONDOWN || event->type == SDL_JOYBUTTONUP)
                                && event->jbutton.which == 0;
        if (pad_button && !pad_event_is_new(&port.pad_events, event->jbutton.button,
                                            event->type == SDL_JOYBUTTONDOWN))
            continue;  // delivered already, from the button's state
        return present_pad_as_handheld(event) ? 1 : 0;
    }
    if (port.pad == nullptr || SDL_JoystickEventState(SDL_QUERY) != SDL_ENABLE)
        return 0;
    bool held[kPadButtons];
    const int buttons = SDL_JoystickNumButtons(port.pad);
    for (int button = 0; button < kPadButtons; ++button)
        held[button] = button < buttons && SDL_JoystickGetButton(port.pad, button) != 0;
    const int changed = pad_next_change(&port.pad_events, held);
    if (changed < 0)
        return 0;
    *event = {};
    event->type = held[changed] ? SDL_JOYBUTTONDOWN : SDL_JOYBUTTONUP;
    event->jbutton.type = event->type;
    event->jbutton.which = 0;
    event->jbutton.button = static_cast<Uint8>(changed);
    event->jbutton.state = held[changed] ? SDL_PRESSED : SDL_RELEASED;
    return present_pad_as_handheld(event) ? 1 : 0;
}

void __wrap_SDL_UpdateRect(SDL_Surface* surface, Sint32 x, Sint32 y, Uint32 w, Uint32 h)
{
    pace_frame_from_environment();
    __real_SDL_UpdateRect(surface, x, y, w, h);
    SDL_Rect part;
    if (is_program_screen(surface) && update_rect_part(surface, x, y, w, h, &part))
        show(part);
}

void __wrap_SDL_UpdateRects(SDL_Surface* surface, int count, SDL_Rect* rects)
{
    pace_frame_from_environment();
    __real_SDL_UpdateRects(surface, count, rects);
    if (is_program_screen(surface) && count > 0 && rects != nullptr)
        show(whole(surface));
}

int __wrap_SDL_Flip(SDL_Surface* surface)
{
    pace_frame_from_environment();
    const int result = __real_SDL_Flip(surface);
    if (!is_program_screen(surface))
        return result;
    show(whole(surface));
    return 0;
}

// SDL never frees its screen for the program; the program's screen here is
// kept the same way.
void __wrap_SDL_FreeSurface(SDL_Surface* surface)
{
    __real_SDL_FreeSurface(is_program_screen(surface) ? port.shown : surface);
}

void __wrap_SDL_Quit(void)
{
    port.shown = nullptr;
    __real_SDL_Quit();
}

// The port has no menu program to hand the device to: the hand-off ends the
// program, with SDL shut down (driftfx leaves it running) so that the device's
// display and pad are left as they were found.
int __wrap_execl(const char*, const char*, ...)
{
    if (SDL_WasInit(SDL_INIT_EVERYTHING) != 0)
        SDL_Quit();
    std::exit(0);
}

} // extern "C"
