// Linked into the programs in desktop builds with -Wl,--wrap=NAME for each
// SDL function below: the programs' calls come here first and go on to SDL's
// own functions (__real_NAME). Each poll still takes at most one event from
// SDL's queue, quit requests pass unchanged, and the window is named after
// the program.
//
// The screen: the program draws on a surface of the size and depth it asked
// for (its screen, made here), and each update copies the updated part,
// enlarged by a whole factor with nearest pixels, onto SDL's screen (the
// window). The window is FX_SCALE times the program's size, by default the
// largest factor that fits within 80 % of the display; fullscreen (F11,
// Alt+Enter, FX_FULLSCREEN=1) shows the largest factor that fits the
// display, centred on black; and with FX_WINDOW_ID or XSCREENSAVER_WINDOW
// holding an X window id, SDL draws into that window and the screen fills it,
// centred. Snapshots and every pixel the program computes stay as they are.
//
// Under sdl12-compat the mode is the program's size and SDL 2's renderer
// enlarges it (sdl12-compat's window scaling; whole factors in fullscreen
// and in a foreign window, compat_enlarge_by_whole_factors), so that a GPU
// gets only the program's pixels each frame. Where that renderer is SDL 2's
// software one, the layer draws the enlarged screen into SDL 2's window
// memory itself (compat_window_memory), one pass as under classic SDL.
//
// On a display of 32 bits a pixel (every 24-bit X display) the window is
// made in the display's own format and the copy converts the program's
// 16-bit pixels on the way, as SDL would have (scaler_convert), so that SDL
// has nothing left to convert; on other displays the window keeps the
// program's depth and SDL converts. An update shows only the rows that
// changed since they were last shown (changed_rows), none when nothing did.
//
// The program's own updates still reach SDL as it made them, on its screen
// (where SDL, which knows only its own screen, does nothing), so that tools
// watching its calls, such as the test hook, see them unchanged; the layer
// shows the window with SDL_UpdateRects, which these programs never call and
// the test hook does not watch.
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "controls.h"
#include "pacing.h"
#include "pixel.h"
#include "scaling.h"
#include "sdl2.h"
#include "window_name.h"
#include "xwindow.h"

extern "C" {
int __real_SDL_Init(Uint32 flags);
SDL_Surface* __real_SDL_SetVideoMode(int width, int height, int bpp, Uint32 flags);
int __real_SDL_PollEvent(SDL_Event* event);
void __real_SDL_UpdateRect(SDL_Surface* surface, Sint32 x, Sint32 y, Uint32 w, Uint32 h);
void __real_SDL_UpdateRects(SDL_Surface* surface, int count, SDL_Rect* rects);
int __real_SDL_Flip(SDL_Surface* surface);
void __real_SDL_FreeSurface(SDL_Surface* surface);
void __real_SDL_Quit(void);
}

namespace {

// What the environment asks for, read once.
struct Settings {
    bool read = false;
    int scale = 0;  // 0: chosen from the display
    bool fullscreen = false;
    unsigned long window_id = 0;  // a foreign window, 0 for none
    int window_w = 0, window_h = 0;
};
Settings settings;

void read_settings()
{
    if (settings.read)
        return;
    settings.read = true;
    bool valid = true;
    const char* text = std::getenv(kScaleVariable);
    settings.scale = scale_from(text, &valid);
    if (!valid)
        std::fprintf(stderr, "%s=%s is not a scale from 1 to %d; choosing one for the display\n", kScaleVariable, text,
                     kMaxScale);
    text = std::getenv(kFullscreenVariable);
    settings.fullscreen = switch_from(text, &valid);
    if (!valid)
        std::fprintf(stderr, "%s=%s is neither 0 nor 1; starting in a window\n", kFullscreenVariable, text);

    const char* variable = kWindowIdVariable;
    text = std::getenv(variable);
    if (text == nullptr || *text == 0) {
        variable = kScreensaverWindowVariable;
        text = std::getenv(variable);
    }
    settings.window_id = window_id_from(text, &valid);
    if (!valid) {
        std::fprintf(stderr, "%s=%s is not an X window id; opening a window of its own\n", variable, text);
    } else if (settings.window_id != 0) {
        if (x_window_size(settings.window_id, &settings.window_w, &settings.window_h)) {
            // SDL draws into the window named here (both SDL implementations).
            setenv("SDL_WINDOWID", std::to_string(settings.window_id).c_str(), 1);
        } else {
            std::fprintf(stderr, "%s=%s names no window on this X display; opening a window of its own\n", variable,
                         text);
            settings.window_id = 0;
        }
    }
}

// The program's screen and SDL's.
struct Screens {
    SDL_Surface* program = nullptr;  // what the program draws on; null when its calls pass straight to SDL
    SDL_Surface* window = nullptr;   // SDL's screen
    int w = 0, h = 0, bpp = 0;
    Uint32 flags = 0;                // as the program asked, without SDL_FULLSCREEN
    bool display_known = false;
    int display_w = 0, display_h = 0;
    int scale = 1;
    bool fullscreen = false;
    // 32 when the display's own pixel format, before any mode, is one that
    // the layer converts a 16-bit screen to (scaler_convert): the window is
    // then made in it, and SDL has nothing left to convert.
    int display_bpp = 0;
    // Under sdl12-compat with SDL 2's software renderer, the layer draws
    // SDL 2's window memory directly (compat_window_memory) and shows it:
    // SDL 2's renderer would copy each frame twice more and clear the
    // window besides. Its own screen then only sets the mode.
    bool direct = false;
    SDL_Surface view{};
    SDL_PixelFormat view_format{};
    Scaler scaler;
    ShownCopy shown;  // the program's screen as last shown
    SDLKey held_toggle = SDLK_UNKNOWN;  // the switching key, until its release
};
// Never destroyed, so that none of the layer's memory is freed at exit among
// the program's own frees (the test hook counts those).
Screens& screens = *new Screens;

// The desktop's size and pixel format before any mode is set (SDL reports
// the mode's after); none for the dummy driver, which shows nothing.
void learn_display()
{
    if (screens.display_known)
        return;
    screens.display_known = true;
    char driver[32] = "";
    const SDL_VideoInfo* info = SDL_GetVideoInfo();
    if (SDL_VideoDriverName(driver, sizeof driver) == nullptr || std::strcmp(driver, "dummy") == 0 || info == nullptr)
        return;
    if (converts_to(info->vfmt))
        screens.display_bpp = 32;
    screens.display_w = info->current_w;
    screens.display_h = info->current_h;
}

// The window's depth: the display's own for a 16-bit screen on a 32-bit
// display (no conversion left for SDL), else the program's (SDL converts).
int window_bpp()
{
    return screens.bpp == 16 && screens.display_bpp == 32 ? 32 : screens.bpp;
}

// sdl12-compat's window enlargement (read at each mode it sets) and its
// scaling method (read when it starts).
constexpr const char* kCompatScalingVariable = "SDL12COMPAT_WINDOW_SCALING";
constexpr const char* kCompatScaleMethodVariable = "SDL12COMPAT_SCALE_METHOD";

// SDL 2's choice of renderer (read when sdl12-compat makes one) and of how
// its window surface reaches the display (read at its first use).
constexpr const char* kRenderDriverVariable = "SDL_RENDER_DRIVER";
constexpr const char* kFramebufferAccelerationVariable = "SDL_FRAMEBUFFER_ACCELERATION";

// Under sdl12-compat on an X display whose OpenGL is drawn by the processor,
// SDL 2's software renderer onto its plain X window surface: its OpenGL
// renderer would draw every frame as a textured quad on the processor, on
// several threads, at several times the cost of a copy. Both show the same
// pixels (nearest, whole factors). A GPU keeps the OpenGL renderer and its
// small upload; a renderer the user chose stays.
void choose_compat_renderer()
{
    const char* video = std::getenv("SDL_VIDEODRIVER");
    if (std::getenv(kRenderDriverVariable) != nullptr || (video != nullptr && std::strcmp(video, "x11") != 0)
        || std::getenv("DISPLAY") == nullptr || !x_gl_is_software())
        return;
    setenv(kRenderDriverVariable, "software", 1);
    // Else SDL 2 puts the window surface itself on an OpenGL texture.
    setenv(kFramebufferAccelerationVariable, "0", 1);
}

bool can_fill_display()
{
    return screens.display_w > 0 && screens.display_h > 0;
}

// What the layer draws the window on.
SDL_Surface* drawn()
{
    return screens.direct ? &screens.view : screens.window;
}

void present(int count, SDL_Rect* rects)
{
    if (screens.direct)
        compat_show_window_memory(rects, count);
    else
        __real_SDL_UpdateRects(screens.window, count, rects);
}

// Points the view at SDL 2's window memory, where the layer draws directly;
// true when that changed (first set, moved with the window's size, or gone).
bool follow_window_memory()
{
    SDL_Surface view;
    SDL_PixelFormat format;
    // Only on a display (not the dummy driver's), and only in the window's
    // own format, so that every copy made for the window is right for the
    // memory.
    const SDL_PixelFormat* window = screens.window != nullptr ? screens.window->format : nullptr;
    const bool direct = screens.display_bpp == 32 && is_sdl12_compat() && compat_window_memory(&view, &format)
                        && window != nullptr
                        && window->BytesPerPixel == 4 && window->Rmask == format.Rmask
                        && window->Gmask == format.Gmask && window->Bmask == format.Bmask
                        && window->Amask == format.Amask;
    const SDL_Surface& old = screens.view;
    const bool same = direct == screens.direct
                      && (!direct
                          || (view.pixels == old.pixels && view.w == old.w && view.h == old.h
                              && view.pitch == old.pitch));
    screens.direct = direct;
    if (direct) {
        screens.view = view;
        screens.view_format = format;
        screens.view.format = &screens.view_format;
    }
    return !same;
}

// Sets SDL's mode for the current choice of window, fullscreen or foreign
// window, falling back to a window and then to the program's own size.
bool open_window()
{
    bool compat_fallback = false;
    for (;;) {
        int w = screens.w * screens.scale;
        int h = screens.h * screens.scale;
        Uint32 flags = screens.flags;
        if (settings.window_id != 0) {
            w = settings.window_w;
            h = settings.window_h;
        } else if (screens.fullscreen) {
            w = screens.display_w;
            h = screens.display_h;
            flags |= SDL_FULLSCREEN;
        }
        // Under sdl12-compat, SDL 2's renderer enlarges a screen of the
        // program's size (only the program's pixels go to a GPU each frame):
        // a window by sdl12-compat's window scaling, fullscreen and a foreign
        // window by the largest whole factor that fits them (set below). A
        // foreign window too small for the program the layer shrinks into.
        const bool compat = is_sdl12_compat() && !compat_fallback;
        const bool renderer_scales_window = compat && settings.window_id == 0 && !screens.fullscreen && screens.scale > 1;
        const bool renderer_fills = compat && (settings.window_id != 0 || screens.fullscreen) && screens.w <= w
                                    && screens.h <= h;
        if (is_sdl12_compat()) {
            // 1 is sdl12-compat's default: a variable that is not there stays
            // away (a new one grows the environment, a free that tools
            // watching the program would see as its own).
            if (renderer_scales_window || std::getenv(kCompatScalingVariable) != nullptr)
                setenv(kCompatScalingVariable, renderer_scales_window ? std::to_string(screens.scale).c_str() : "1", 1);
        }
        if (renderer_scales_window || renderer_fills) {
            w = screens.w;
            h = screens.h;
        }
        screens.window = __real_SDL_SetVideoMode(w, h, window_bpp(), flags);
        if (screens.window != nullptr && renderer_fills && !compat_enlarge_by_whole_factors()) {
            compat_fallback = true;  // it would stretch: the layer enlarges
            continue;
        }
        // SDL 2 leaves making a window fullscreen to the window manager: on
        // an X display without one its window would stay at the mode's size.
        if (screens.window != nullptr && renderer_fills && screens.fullscreen)
            x_cover_screen_without_manager();
        if (screens.window != nullptr)
            break;
        if (screens.fullscreen)
            screens.fullscreen = false;
        else if (screens.scale > 1 && settings.window_id == 0)
            screens.scale = 1;
        else
            return false;
    }
    follow_window_memory();
    // The title (and icon title) that a task bar or window list shows.
    SDL_WM_SetCaption(kWindowName, kWindowName);
    return true;
}

// The format of the program's screen: the window's, or the 16-bit format
// SDL gives a 16-bit mode when the window is in the display's 32 bits.
struct ScreenFormat {
    int bits;
    Uint32 r, g, b, a;
};
ScreenFormat program_format()
{
    const SDL_PixelFormat* f = screens.window->format;
    if (screens.bpp == 16 && converts_to(f))
        return {16, 0xF800, 0x07E0, 0x001F, 0};
    return {f->BitsPerPixel, f->Rmask, f->Gmask, f->Bmask, f->Amask};
}

// The copy from the program's screen to the window just set; the next
// update shows the whole screen.
void prepare_copy()
{
    const SDL_PixelFormat* from = screens.program->format;
    const SDL_PixelFormat* to = drawn()->format;
    const Area area = fit_area(screens.w, screens.h, drawn()->w, drawn()->h);
    scaler_init(&screens.scaler, screens.w, screens.h, from->BytesPerPixel, area);
    if (from->BytesPerPixel != to->BytesPerPixel)
        scaler_convert(&screens.scaler, from, to, sdl_widening());
    screens.shown.w = 0;  // no screen shown yet
}

// Copies the parts of the program's screen to the window and shows them.
void show_parts(const SDL_Rect* parts, int count)
{
    SDL_Surface* target = drawn();
    const bool lock = !screens.direct && SDL_MUSTLOCK(target);
    if (lock && SDL_LockSurface(target) < 0)
        return;
    constexpr int kMaxParts = 16;
    const SDL_Rect all = {0, 0, static_cast<Uint16>(screens.w), static_cast<Uint16>(screens.h)};
    if (count > kMaxParts) {
        parts = &all;
        count = 1;
    }
    // Only the rows that changed since they were last shown.
    SDL_Rect written[kMaxParts];
    int shown = 0;
    for (int i = 0; i < count; ++i) {
        const SDL_Rect changed = changed_rows(&screens.shown, screens.program, parts[i]);
        if (changed.h == 0)
            continue;
        written[shown] = scale_part(screens.scaler, screens.program, changed, target);
        if (written[shown].w > 0)
            ++shown;
    }
    if (lock)
        SDL_UnlockSurface(target);
    if (shown > 0)
        present(shown, written);
}

// Shows the whole screen on a window just set, black around it.
void show_all()
{
    SDL_Surface* target = drawn();
    if (screens.window == nullptr || screens.program == nullptr)
        return;
    const Area& area = screens.scaler.area;
    if (area.x > 0 || area.y > 0 || area.w < target->w || area.h < target->h) {
        const bool lock = !screens.direct && SDL_MUSTLOCK(target);
        if (lock && SDL_LockSurface(target) < 0)
            return;
        clear_pixels(target);
        if (lock)
            SDL_UnlockSurface(target);
        SDL_Rect everything = {0, 0, static_cast<Uint16>(target->w), static_cast<Uint16>(target->h)};
        present(1, &everything);
    }
    screens.shown.w = 0;  // every row again
    const SDL_Rect all = {0, 0, static_cast<Uint16>(screens.w), static_cast<Uint16>(screens.h)};
    show_parts(&all, 1);
}

void show(const SDL_Rect* parts, int count)
{
    if (screens.window == nullptr || screens.program == nullptr)
        return;
    // SDL 2 makes new window memory when the window's size changes.
    if (screens.direct && follow_window_memory()) {
        prepare_copy();
        show_all();
        return;
    }
    show_parts(parts, count);
}

void release_program_screen()
{
    if (screens.program != nullptr)
        __real_SDL_FreeSurface(screens.program);
    screens.program = nullptr;
}

void toggle_fullscreen()
{
    if (screens.program == nullptr || settings.window_id != 0 || !can_fill_display())
        return;
    screens.fullscreen = !screens.fullscreen;
    if (open_window()) {
        prepare_copy();
        show_all();
    }
}

bool is_program_screen(const SDL_Surface* surface)
{
    return surface != nullptr && surface == screens.program;
}

} // namespace

extern "C" {

// The surface the program draws on in place of SDL's screen, for tools that
// watch the program from outside (exported from the executable).
__attribute__((visibility("default"))) SDL_Surface* desktop_program_screen(void)
{
    return screens.program;
}

int __wrap_SDL_Init(Uint32 flags)
{
    read_settings();
    // sdl12-compat reads its scaling method when it starts.
    if (is_sdl12_compat()) {
        setenv(kCompatScaleMethodVariable, "nearest", 1);
        choose_compat_renderer();
    }
    return __real_SDL_Init(flags);
}

SDL_Surface* __wrap_SDL_SetVideoMode(int width, int height, int bpp, Uint32 flags)
{
    read_settings();
    // OpenGL and palette screens go to SDL as they are.
    if ((flags & SDL_OPENGL) != 0 || bpp == 8 || width <= 0 || height <= 0) {
        release_program_screen();
        screens.window = __real_SDL_SetVideoMode(width, height, bpp, flags);
        if (screens.window != nullptr)
            SDL_WM_SetCaption(kWindowName, kWindowName);
        return screens.window;
    }
    learn_display();
    screens.w = width;
    screens.h = height;
    screens.bpp = bpp;
    screens.flags = flags & ~SDL_FULLSCREEN;
    screens.fullscreen = (settings.fullscreen || (flags & SDL_FULLSCREEN) != 0) && can_fill_display();
    screens.scale = settings.scale > 0 ? settings.scale
                                       : default_scale(width, height, screens.display_w, screens.display_h);
    if (!open_window()) {
        release_program_screen();
        return nullptr;
    }
    const ScreenFormat format = program_format();
    SDL_Surface* program = screens.program;
    if (program == nullptr || program->w != width || program->h != height
        || program->format->BitsPerPixel != format.bits || program->format->Rmask != format.r
        || program->format->Gmask != format.g || program->format->Bmask != format.b) {
        release_program_screen();
        program = SDL_CreateRGBSurface(SDL_SWSURFACE, width, height, format.bits, format.r, format.g, format.b,
                                       format.a);
        if (program == nullptr)
            return nullptr;
        screens.program = program;
    }
    prepare_copy();
    clear_pixels(program);  // as SDL clears its screen at every mode
    show_all();  // black around it in fullscreen and in a foreign window
    return program;
}

int __wrap_SDL_PollEvent(SDL_Event* event)
{
    const int taken = __real_SDL_PollEvent(event);
    // What another window uncovered of window memory drawn directly: SDL 2
    // says so while it takes events, and leaves the drawing to the layer.
    if (screens.direct && compat_take_exposed())
        show_all();
    if (taken == 0 || event == nullptr)
        return taken;
    // The switching key, pressed or released, never reaches the program.
    if (is_fullscreen_toggle(*event)) {
        screens.held_toggle = event->key.keysym.sym;
        toggle_fullscreen();
        return 0;
    }
    if (event->type == SDL_KEYUP && screens.held_toggle != SDLK_UNKNOWN
        && event->key.keysym.sym == screens.held_toggle) {
        screens.held_toggle = SDLK_UNKNOWN;
        return 0;
    }
    present_key_as_button(event);
    return taken;
}

void __wrap_SDL_UpdateRect(SDL_Surface* surface, Sint32 x, Sint32 y, Uint32 w, Uint32 h)
{
    pace_frame_from_environment();
    __real_SDL_UpdateRect(surface, x, y, w, h);
    SDL_Rect part;
    if (is_program_screen(surface) && update_rect_part(surface, x, y, w, h, &part))
        show(&part, 1);
}

void __wrap_SDL_UpdateRects(SDL_Surface* surface, int count, SDL_Rect* rects)
{
    pace_frame_from_environment();
    __real_SDL_UpdateRects(surface, count, rects);
    if (is_program_screen(surface) && count > 0 && rects != nullptr)
        show(rects, count);
}

int __wrap_SDL_Flip(SDL_Surface* surface)
{
    pace_frame_from_environment();
    const int result = __real_SDL_Flip(surface);
    if (!is_program_screen(surface))
        return result;
    const SDL_Rect all = {0, 0, static_cast<Uint16>(surface->w), static_cast<Uint16>(surface->h)};
    show(&all, 1);
    return 0;
}

// SDL never frees its screen for the program; the program's screen here is
// kept the same way, until SDL_Quit.
void __wrap_SDL_FreeSurface(SDL_Surface* surface)
{
    __real_SDL_FreeSurface(is_program_screen(surface) ? screens.window : surface);
}

// SDL_Quit releases SDL's screen. The program's stays allocated until the
// process ends or a later mode replaces it, so that SDL sees no free the
// program did not make (the test hook counts them).
void __wrap_SDL_Quit(void)
{
    screens.window = nullptr;
    screens.direct = false;
    compat_release();
    screens.display_known = false;
    screens.display_w = screens.display_h = 0;
    screens.display_bpp = 0;
    screens.held_toggle = SDLK_UNKNOWN;
    __real_SDL_Quit();
}

} // extern "C"
