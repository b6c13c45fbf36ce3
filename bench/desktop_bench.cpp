// The desktop layer's present path: the program's 16-bit screen enlarged
// onto its window (desktop/scaling.h), as at every update.
//
// BM_Present*: fullscreen on a display of each size, a 32-bit display as
// today's desktops have. Present is the layer's own work (enlarged and
// converted in one pass), PresentAndShow adds showing it on a screen of the
// display's size (with SDL_VIDEODRIVER=dummy: SDL_UpdateRects, nothing for
// classic SDL; under sdl12-compat the layer's copy into SDL 2's window
// memory and SDL 2's update of it; run under both with scripts/sdl.sh), and
// Memcpy copies the same bytes as plain rows, the floor.
// The counter "per_pixel" is the time per shown pixel.
#include <benchmark/benchmark.h>

#include <SDL.h>

#include <cstring>
#include <vector>

#include "scaling.h"
#include "sdl2.h"

namespace {

SDL_Surface* program_screen(int w, int h)
{
    SDL_Surface* screen = SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, 16, 0xF800, 0x07E0, 0x001F, 0);
    for (int i = 0; i < h * screen->pitch / 2; ++i)
        static_cast<Uint16*>(screen->pixels)[i] = static_cast<Uint16>(i * 2654435761u >> 16);
    return screen;
}

void per_pixel(benchmark::State& state, const Area& area)
{
    state.counters["per_pixel"] = benchmark::Counter(static_cast<double>(area.w) * area.h,
                                                     benchmark::Counter::kIsIterationInvariantRate
                                                         | benchmark::Counter::kInvert);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(area.w) * area.h * 4);
}

// Arguments: screen width, height, display width, height.
void BM_Present(benchmark::State& state)
{
    const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    const int display_w = static_cast<int>(state.range(2)), display_h = static_cast<int>(state.range(3));
    SDL_Surface* screen = program_screen(w, h);
    SDL_Surface* window = SDL_CreateRGBSurface(SDL_SWSURFACE, display_w, display_h, 32, 0xFF0000, 0xFF00, 0xFF, 0);
    Scaler scaler;
    const Area area = fit_area(w, h, display_w, display_h);
    scaler_init(&scaler, w, h, 2, area);
    if (!scaler_convert(&scaler, screen->format, window->format, sdl_widening()))
        state.SkipWithError("no conversion");
    const SDL_Rect all = {0, 0, static_cast<Uint16>(w), static_cast<Uint16>(h)};
    for (auto _ : state) {
        const SDL_Rect written = scale_part(scaler, screen, all, window);
        benchmark::DoNotOptimize(written);
        benchmark::ClobberMemory();
    }
    per_pixel(state, area);
    SDL_FreeSurface(window);
    SDL_FreeSurface(screen);
}

void BM_PresentAndShow(benchmark::State& state)
{
    const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    const int display_w = static_cast<int>(state.range(2)), display_h = static_cast<int>(state.range(3));
    if (SDL_Init(SDL_INIT_VIDEO) < 0) {
        state.SkipWithError(SDL_GetError());
        return;
    }
    SDL_Surface* window = SDL_SetVideoMode(display_w, display_h, 32, 0);
    SDL_Surface* screen = program_screen(w, h);
    // Under sdl12-compat the layer draws SDL 2's window memory, as it does
    // wherever SDL 2's renderer is its software one.
    SDL_Surface view;
    SDL_PixelFormat view_format;
    const bool direct = window != nullptr && compat_window_memory(&view, &view_format);
    SDL_Surface* target = direct ? &view : window;
    Scaler scaler;
    const Area area = fit_area(w, h, display_w, display_h);
    scaler_init(&scaler, w, h, 2, area);
    if (target == nullptr || !scaler_convert(&scaler, screen->format, target->format, sdl_widening())) {
        state.SkipWithError("no 32-bit screen");
    } else {
        const SDL_Rect all = {0, 0, static_cast<Uint16>(w), static_cast<Uint16>(h)};
        for (auto _ : state) {
            const bool lock = !direct && SDL_MUSTLOCK(target);
            if (lock)
                SDL_LockSurface(target);
            SDL_Rect written = scale_part(scaler, screen, all, target);
            if (lock)
                SDL_UnlockSurface(target);
            if (direct)
                compat_show_window_memory(&written, 1);
            else
                SDL_UpdateRects(window, 1, &written);
        }
        per_pixel(state, area);
    }
    SDL_FreeSurface(screen);
    compat_release();
    SDL_Quit();
}

void BM_Memcpy(benchmark::State& state)
{
    const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    const int display_w = static_cast<int>(state.range(2)), display_h = static_cast<int>(state.range(3));
    const Area area = fit_area(w, h, display_w, display_h);
    const size_t row = static_cast<size_t>(area.w) * 4, pitch = static_cast<size_t>(display_w) * 4;
    std::vector<Uint8> from(row * area.h, 1), to(pitch * display_h);
    for (auto _ : state) {
        for (int y = 0; y < area.h; ++y)
            std::memcpy(to.data() + (area.y + y) * pitch + static_cast<size_t>(area.x) * 4, from.data() + y * row, row);
        benchmark::ClobberMemory();
    }
    per_pixel(state, area);
}

// driftfx's and fadefx's screens fullscreen at 1080p, 1440p and 4K.
void displays(benchmark::internal::Benchmark* b)
{
    for (const auto& screen : {std::pair{320, 240}, std::pair{480, 272}})
        for (const auto& display : {std::pair{1920, 1080}, std::pair{2560, 1440}, std::pair{3840, 2160}})
            b->Args({screen.first, screen.second, display.first, display.second});
    b->ArgNames({"w", "h", "display_w", "display_h"})->Unit(benchmark::kMicrosecond);
}
BENCHMARK(BM_Present)->Apply(displays);
BENCHMARK(BM_PresentAndShow)->Apply(displays);
BENCHMARK(BM_Memcpy)->Apply(displays);

// Arguments: screen width, height, factor (the copy without conversion, as
// on a 16-bit display).
void BM_ScaleWholeScreen(benchmark::State& state)
{
    const int w = static_cast<int>(state.range(0));
    const int h = static_cast<int>(state.range(1));
    const int factor = static_cast<int>(state.range(2));
    SDL_Surface* screen = program_screen(w, h);
    SDL_Surface* window = SDL_CreateRGBSurface(SDL_SWSURFACE, w * factor, h * factor, 16, 0xF800, 0x07E0, 0x001F, 0);
    Scaler scaler;
    scaler_init(&scaler, w, h, 2, fit_area(w, h, window->w, window->h));
    const SDL_Rect all = {0, 0, static_cast<Uint16>(w), static_cast<Uint16>(h)};
    for (auto _ : state) {
        const SDL_Rect written = scale_part(scaler, screen, all, window);
        benchmark::DoNotOptimize(written);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(window->w) * window->h * 2);
    SDL_FreeSurface(window);
    SDL_FreeSurface(screen);
}
BENCHMARK(BM_ScaleWholeScreen)
    ->Args({320, 240, 1})
    ->Args({320, 240, 3})
    ->Args({320, 240, 7})
    ->Args({480, 272, 6})
    ->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
