// Linked into the bundle's programs with -Wl,--wrap=NAME for each SDL
// function below: the programs' calls come here first and go on to SDL's
// own functions (__real_NAME).
//
// SDL_Init sets SDL_NOMOUSE=1 (unless it is set already): the frame buffer
// driver otherwise fails without a mouse, which the handheld has not. It
// also ignores SIGHUP while SDL starts: the frame buffer driver opens a
// free virtual console without O_NOCTTY and then gives up its controlling
// terminal with TIOCNOTTY; in a program that leads its session (a menu may
// start it so) the first makes that console its terminal and the second
// hangs up its own process group, which would end the program.
//
// The screen: where the panel can show the mode that the program asks for
// (its size fits and its depth is the panel's), SDL sets that mode and the
// program's calls pass unchanged. Otherwise (fadefx's 480 x 272 on a
// 320 x 240 panel; any 16-bit screen on a 24-bit panel) SDL sets the panel's
// own mode, the program draws on a surface of the size and depth it asked
// for, and each update shows the updated part on the panel, scaled down to
// fit whole and centred (nearest pixels) and converted to the panel's
// format, with black around it. The panel is the mode the frame buffer has
// when SDL starts (SDL_GetVideoInfo), or FX_PANEL; the dummy driver has
// none, so its programs pass unchanged unless FX_PANEL names one.
//
// The program's own updates still reach SDL_UpdateRect as it made them, on
// its own surface (where SDL does nothing), so that a debugger stopping
// there sees the program's screen; the panel is shown with SDL_UpdateRects,
// which these programs never call.
//
// Plain C++ without its runtime (no exceptions, no new, C headers only).
#include <SDL.h>

#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "handoff.h"
#include "pixel.h"
#include "screen.h"

extern "C" {
int __real_SDL_Init(Uint32 flags);
SDL_Surface* __real_SDL_SetVideoMode(int width, int height, int bpp, Uint32 flags);
void __real_SDL_UpdateRect(SDL_Surface* surface, Sint32 x, Sint32 y, Uint32 w, Uint32 h);
void __real_SDL_UpdateRects(SDL_Surface* surface, int count, SDL_Rect* rects);
int __real_SDL_Flip(SDL_Surface* surface);
void __real_SDL_FreeSurface(SDL_Surface* surface);
void __real_SDL_Quit(void);
}

namespace {

struct Layer {
    bool panel_read = false;
    Panel panel;
    SDL_Surface* program = nullptr;  // what the program draws on; null when its calls pass straight to SDL
    SDL_Surface* shown = nullptr;    // SDL's screen, the panel's mode
    PanelCopy copy;
};
Layer layer;

// The panel, from FX_PANEL or from the mode SDL finds, read before the first
// mode is set (SDL reports the mode's own size after).
void read_panel()
{
    if (layer.panel_read)
        return;
    layer.panel_read = true;
    bool valid = true;
    const char* text = getenv(kPanelVariable);
    layer.panel = panel_from(text, &valid);
    if (!valid)
        fprintf(stderr, "%s=%s is not a panel such as 320x240x16; using the one SDL reports\n", kPanelVariable,
                text);
    if (layer.panel.w > 0)
        return;
    char driver[32] = "";
    const SDL_VideoInfo* info = SDL_GetVideoInfo();
    if (SDL_VideoDriverName(driver, sizeof driver) == nullptr || strcmp(driver, "dummy") == 0 || info == nullptr
        || info->vfmt == nullptr || info->current_w <= 0 || info->current_h <= 0)
        return;
    layer.panel.w = info->current_w;
    layer.panel.h = info->current_h;
    layer.panel.depth = info->vfmt->BitsPerPixel;
}

void release_program_screen()
{
    if (layer.program != nullptr)
        __real_SDL_FreeSurface(layer.program);
    layer.program = nullptr;
    layer.shown = nullptr;
    panel_copy_free(&layer.copy);
}

bool is_program_screen(const SDL_Surface* surface)
{
    return surface != nullptr && surface == layer.program;
}

// The colour masks SDL gives a screen of this depth.
void masks_for(int depth, Uint32* r, Uint32* g, Uint32* b)
{
    switch (depth) {
    case 15: *r = 0x7C00; *g = 0x03E0; *b = 0x001F; break;
    case 16: *r = 0xF800; *g = 0x07E0; *b = 0x001F; break;
    default: *r = 0xFF0000; *g = 0x00FF00; *b = 0x0000FF; break;
    }
}

void show(SDL_Rect part)
{
    SDL_Surface* shown = layer.shown;
    if (shown == nullptr || layer.program == nullptr)
        return;
    if (SDL_MUSTLOCK(shown) && SDL_LockSurface(shown) < 0)
        return;
    SDL_Rect written = show_on_panel(&layer.copy, layer.program, part, shown);
    if (SDL_MUSTLOCK(shown))
        SDL_UnlockSurface(shown);
    if (written.w > 0)
        __real_SDL_UpdateRects(shown, 1, &written);
}

void show_all()
{
    const SDL_Rect all = {0, 0, static_cast<Uint16>(layer.program->w), static_cast<Uint16>(layer.program->h)};
    show(all);
}

} // namespace

extern "C" {

int __wrap_SDL_Init(Uint32 flags)
{
    setenv("SDL_NOMOUSE", "1", 0);
    struct sigaction ignore, previous;
    memset(&ignore, 0, sizeof ignore);
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    const bool ignoring = sigaction(SIGHUP, &ignore, &previous) == 0;
    const int result = __real_SDL_Init(flags);
    if (ignoring)
        sigaction(SIGHUP, &previous, nullptr);
    return result;
}

SDL_Surface* __wrap_SDL_SetVideoMode(int width, int height, int bpp, Uint32 flags)
{
    read_panel();
    const int depth = bpp == 0 ? layer.panel.depth : bpp;
    if ((flags & SDL_OPENGL) != 0 || depth < 15 || width <= 0 || height <= 0
        || !needs_copy(layer.panel, width, height, depth)) {
        release_program_screen();
        return __real_SDL_SetVideoMode(width, height, bpp, flags);
    }
    // The panel's mode as a hardware surface: SDL's frame-buffer driver gives
    // its screen in the frame buffer, and asked for a software surface it
    // would add a shadow surface and copy each updated rectangle again.
    SDL_Surface* shown =
        __real_SDL_SetVideoMode(layer.panel.w, layer.panel.h, layer.panel.depth, flags | SDL_HWSURFACE);
    if (shown == nullptr) {
        release_program_screen();
        return nullptr;
    }
    SDL_Surface* program = layer.program;
    if (program == nullptr || program->w != width || program->h != height
        || program->format->BitsPerPixel != depth) {
        release_program_screen();
        Uint32 r, g, b;
        masks_for(depth, &r, &g, &b);
        program = SDL_CreateRGBSurface(SDL_SWSURFACE, width, height, depth, r, g, b, 0);
        if (program == nullptr)
            return nullptr;
        layer.program = program;
    }
    layer.shown = shown;
    if (!panel_copy_init(&layer.copy, width, height, shown->w, shown->h)) {
        release_program_screen();
        return nullptr;
    }
    // The program's screen starts black, as SDL clears its screen at every
    // mode; so does the panel around it.
    clear_pixels(program);
    if (!SDL_MUSTLOCK(shown) || SDL_LockSurface(shown) == 0) {
        clear_pixels(shown);
        if (SDL_MUSTLOCK(shown))
            SDL_UnlockSurface(shown);
    }
    SDL_Rect everything = {0, 0, static_cast<Uint16>(shown->w), static_cast<Uint16>(shown->h)};
    __real_SDL_UpdateRects(shown, 1, &everything);
    return program;
}

void __wrap_SDL_UpdateRect(SDL_Surface* surface, Sint32 x, Sint32 y, Uint32 w, Uint32 h)
{
    __real_SDL_UpdateRect(surface, x, y, w, h);
    if (!is_program_screen(surface))
        return;
    // SDL's rule: 0 stands for the whole width or height, and a rectangle
    // reaching past the screen is not updated.
    if (w == 0)
        w = static_cast<Uint32>(surface->w);
    if (h == 0)
        h = static_cast<Uint32>(surface->h);
    if (x < 0 || y < 0 || static_cast<long long>(x) + w > static_cast<long long>(surface->w)
        || static_cast<long long>(y) + h > static_cast<long long>(surface->h))
        return;
    const SDL_Rect part = {static_cast<Sint16>(x), static_cast<Sint16>(y), static_cast<Uint16>(w),
                           static_cast<Uint16>(h)};
    show(part);
}

void __wrap_SDL_UpdateRects(SDL_Surface* surface, int count, SDL_Rect* rects)
{
    __real_SDL_UpdateRects(surface, count, rects);
    if (!is_program_screen(surface) || rects == nullptr)
        return;
    for (int i = 0; i < count; ++i)
        show(rects[i]);
}

int __wrap_SDL_Flip(SDL_Surface* surface)
{
    const int result = __real_SDL_Flip(surface);
    if (!is_program_screen(surface))
        return result;
    show_all();
    return 0;
}

// SDL never frees its screen for the program; the program's screen here is
// kept the same way, until SDL_Quit.
void __wrap_SDL_FreeSurface(SDL_Surface* surface)
{
    handoff_note_free(surface);
    if (!is_program_screen(surface))
        __real_SDL_FreeSurface(surface);
}

void __wrap_SDL_Quit(void)
{
    release_program_screen();
    layer.panel_read = false;
    __real_SDL_Quit();
}

} // extern "C"
