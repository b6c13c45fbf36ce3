// The desktop layer's copy of a whole program screen onto its window,
// enlarged by a whole factor (desktop/scaling.h), as at every update.
#include <benchmark/benchmark.h>

#include <SDL.h>

#include "scaling.h"

namespace {

// Arguments: screen width, height, factor.
void BM_ScaleWholeScreen(benchmark::State& state)
{
    const int w = static_cast<int>(state.range(0));
    const int h = static_cast<int>(state.range(1));
    const int factor = static_cast<int>(state.range(2));
    SDL_Surface* screen = SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, 16, 0xF800, 0x07E0, 0x001F, 0);
    SDL_Surface* window = SDL_CreateRGBSurface(SDL_SWSURFACE, w * factor, h * factor, 16, 0xF800, 0x07E0, 0x001F, 0);
    for (int i = 0; i < h * screen->pitch / 2; ++i)
        static_cast<Uint16*>(screen->pixels)[i] = static_cast<Uint16>(i * 2654435761u >> 16);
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
    ->Args({320, 240, 2})
    ->Args({320, 240, 3})
    ->Args({320, 240, 7})
    ->Args({480, 272, 1})
    ->Args({480, 272, 2})
    ->Args({480, 272, 6})
    ->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
