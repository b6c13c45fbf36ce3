/*
 * Reaches past sdl12-compat to the SDL 2 beneath it, to have its renderer enlarge by whole factors
 * or to draw straight into its window's memory. The calls are found at run time and kept in one
 * shared table, which the first request for the renderer fills. Drawing directly starts with
 * compat_window_memory, which describes the memory as an SDL 1.2 surface;
 * compat_show_window_memory then presents rectangles of it. An event watch notes exposures in a
 * flag for the caller to collect, and compat_release undoes it all.
 */
#include "sdl2.h"

#include <dlfcn.h>

#include <cstring>

namespace {

// SDL 2's declarations, as far as they are used here (SDL 2's ABI is fixed
// for all its 2.x versions).
struct Sdl2Window;
struct Sdl2Renderer;
constexpr int kSdl2True = 1;  // SDL_bool
struct Sdl2Rect {
    int x, y, w, h;
};
// Only read through pointers that SDL 2 hands out, so the fields after the last one used can be
// left off.
struct Sdl2PixelFormat {
    Uint32 format;
    void* palette;
    Uint8 BitsPerPixel, BytesPerPixel, padding[2];
    Uint32 Rmask, Gmask, Bmask, Amask;
};
struct Sdl2Surface {
    Uint32 flags;
    Sdl2PixelFormat* format;
    int w, h, pitch;
    void* pixels;
};
// Declared in full, because compat_window_memory allocates one and SDL 2 fills it; a shorter
// struct would be written past its end.
struct Sdl2RendererInfo {
    const char* name;
    Uint32 flags;
    Uint32 num_texture_formats;
    Uint32 texture_formats[16];
    int max_texture_width, max_texture_height;
};
constexpr Uint32 kSdl2RendererSoftware = 0x1;
// The start of SDL 2's SDL_WindowEvent, as far as it is read.
struct Sdl2WindowEvent {
    Uint32 type, timestamp, window_id;
    Uint8 event;
};
constexpr Uint32 kSdl2WindowEvent = 0x200;
constexpr Uint8 kSdl2WindowExposed = 3;
using EventWatch = int (*)(void*, Sdl2WindowEvent*);

// Set by the watch when SDL 2 says part of its window must be drawn again.
bool exposed = false;

// SDL 2 ignores what a watch returns, so the 0 drops no event.
int watch_exposes(void*, Sdl2WindowEvent* event)
{
    if (event != nullptr && event->type == kSdl2WindowEvent && event->event == kSdl2WindowExposed)
        exposed = true;
    return 0;
}

// The calls, looked up in the SDL 2 that sdl12-compat loaded (never a
// second one) when first needed, until compat_release.
struct Sdl2 {
    // Set before the search, so a failed one is not repeated on every call.
    bool looked = false;
    void* library = nullptr;
    Sdl2Window* (*get_window)() = nullptr;
    Sdl2Renderer* (*get_renderer)(Sdl2Window*) = nullptr;
    int (*get_renderer_info)(Sdl2Renderer*, Sdl2RendererInfo*) = nullptr;
    int (*set_integer_scale)(Sdl2Renderer*, int) = nullptr;
    Sdl2Surface* (*get_window_surface)(Sdl2Window*) = nullptr;
    int (*update_window_surface_rects)(Sdl2Window*, const Sdl2Rect*, int) = nullptr;
    void (*add_event_watch)(EventWatch, void*) = nullptr;
    void (*del_event_watch)(EventWatch, void*) = nullptr;
    bool watching = false;
};
Sdl2 sdl2;

// A name that is not found leaves null, so callers test each pointer before use.
template <typename F>
void look_up(F* function, void* library, const char* name)
{
    *function = reinterpret_cast<F>(dlsym(library, name));
}

// The renderer of sdl12-compat's window, with the calls looked up; null
// when there is none.
Sdl2Renderer* renderer(Sdl2Window** window)
{
    if (!sdl2.looked) {
        sdl2.looked = true;
        look_up(&sdl2.get_window, RTLD_DEFAULT, "SDL12COMPAT_GetWindow");
        // RTLD_NOLOAD gives a handle only if the library is already in the process; that handle
        // still counts as a reference, which compat_release gives back.
        if (sdl2.get_window != nullptr)
            sdl2.library = dlopen("libSDL2-2.0.so.0", RTLD_LAZY | RTLD_LOCAL | RTLD_NOLOAD);
        if (sdl2.library != nullptr) {
            look_up(&sdl2.get_renderer, sdl2.library, "SDL_GetRenderer");
            look_up(&sdl2.get_renderer_info, sdl2.library, "SDL_GetRendererInfo");
            look_up(&sdl2.set_integer_scale, sdl2.library, "SDL_RenderSetIntegerScale");
            look_up(&sdl2.get_window_surface, sdl2.library, "SDL_GetWindowSurface");
            look_up(&sdl2.update_window_surface_rects, sdl2.library, "SDL_UpdateWindowSurfaceRects");
            look_up(&sdl2.add_event_watch, sdl2.library, "SDL_AddEventWatch");
            look_up(&sdl2.del_event_watch, sdl2.library, "SDL_DelEventWatch");
        }
    }
    if (sdl2.library == nullptr || sdl2.get_renderer == nullptr)
        return nullptr;
    *window = sdl2.get_window();
    return *window != nullptr ? sdl2.get_renderer(*window) : nullptr;
}

} // namespace

bool compat_enlarge_by_whole_factors()
{
    Sdl2Window* window = nullptr;
    Sdl2Renderer* r = renderer(&window);
    return r != nullptr && sdl2.set_integer_scale != nullptr && sdl2.set_integer_scale(r, kSdl2True) == 0;
}

bool compat_window_memory(SDL_Surface* view, SDL_PixelFormat* format)
{
    Sdl2Window* window = nullptr;
    Sdl2Renderer* r = renderer(&window);
    Sdl2RendererInfo info;
    // Only a software renderer passes: flags of 0xA, for example, have bit 0x1 clear and give
    // false.
    if (r == nullptr || sdl2.get_renderer_info == nullptr || sdl2.get_window_surface == nullptr
        || sdl2.update_window_surface_rects == nullptr || sdl2.get_renderer_info(r, &info) != 0
        || (info.flags & kSdl2RendererSoftware) == 0)
        return false;
    const Sdl2Surface* surface = sdl2.get_window_surface(window);
    // SDL 1.2 keeps the pitch and the clip rectangle's size in 16 bits; a width of 70000 would be
    // cut to 4464.
    if (surface == nullptr || surface->pixels == nullptr || surface->format == nullptr
        || surface->format->BytesPerPixel != 4 || surface->w <= 0 || surface->h <= 0 || surface->pitch <= 0
        || surface->w > 0xFFFF || surface->h > 0xFFFF || surface->pitch > 0xFFFF)
        return false;
    const Sdl2PixelFormat& f = *surface->format;
    std::memset(format, 0, sizeof *format);
    format->BitsPerPixel = 32;
    format->BytesPerPixel = 4;
    format->Rmask = f.Rmask;
    format->Gmask = f.Gmask;
    format->Bmask = f.Bmask;
    format->Amask = f.Amask;
    format->alpha = SDL_ALPHA_OPAQUE;
    std::memset(view, 0, sizeof *view);
    // The view owns nothing: format is the caller's and must outlive it, and the pixels belong to
    // SDL 2, which invalidates them when the window is resized.
    view->format = format;
    view->w = surface->w;
    view->h = surface->h;
    view->pitch = static_cast<Uint16>(surface->pitch);
    view->pixels = surface->pixels;
    view->clip_rect.w = static_cast<Uint16>(surface->w);
    view->clip_rect.h = static_cast<Uint16>(surface->h);
    view->refcount = 1;
    // Added once however often the view is fetched, and only if it can also be removed again.
    if (!sdl2.watching && sdl2.add_event_watch != nullptr && sdl2.del_event_watch != nullptr) {
        sdl2.add_event_watch(watch_exposes, nullptr);
        sdl2.watching = true;
    }
    return true;
}

bool compat_take_exposed()
{
    // Reading clears the flag, so exposures since the last call are reported together, once.
    const bool was = exposed;
    exposed = false;
    return was;
}

bool compat_show_window_memory(const SDL_Rect* rects, int count)
{
    constexpr int kMaxRects = 16;
    // Looks nothing up itself, so it fails until one of the calls that ask for the renderer has
    // filled the table, and again after compat_release. 16 rectangles pass, 17 are refused whole.
    if (sdl2.update_window_surface_rects == nullptr || sdl2.get_window == nullptr || count <= 0 || count > kMaxRects)
        return false;
    Sdl2Window* window = sdl2.get_window();
    if (window == nullptr)
        return false;
    Sdl2Rect converted[kMaxRects];
    for (int i = 0; i < count; ++i)
        converted[i] = {rects[i].x, rects[i].y, rects[i].w, rects[i].h};
    return sdl2.update_window_surface_rects(window, converted, count) == 0;
}

void compat_release()
{
    // The watch goes before the library is closed, while the pointer to the removing call is still
    // good.
    if (sdl2.watching)
        sdl2.del_event_watch(watch_exposes, nullptr);
    exposed = false;
    if (sdl2.library != nullptr)
        dlclose(sdl2.library);
    // Clears looked too, so a later call searches afresh.
    sdl2 = Sdl2{};
}
