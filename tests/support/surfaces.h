// SDL surfaces for the tests and the benchmarks, and which SDL 1.2
// implementation the process runs against.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <memory>

namespace fxtest {

struct SurfaceDeleter {
    void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};
using Surface = std::unique_ptr<SDL_Surface, SurfaceDeleter>;

// A software surface of the depth and masks; an 8-bit one gets a palette.
Surface make_surface(int w, int h, int bits, Uint32 r, Uint32 g, Uint32 b, Uint32 a = 0);
// A software surface of the depth with the usual masks: 5-5-5 at 15 bits,
// 5-6-5 at 16, red 0xFF0000, green 0x00FF00, blue 0x0000FF at 24 and 32, none
// (a palette at 8) for the others.
Surface make_surface(int w, int h, int bits);
// A 16-bit 5-6-5 surface, as the programs' screens are.
Surface screen565(int w, int h);
// A 24-bit surface in the format SDL's BMP loader gives: red 0xFF0000,
// green 0x00FF00, blue 0x0000FF, so each pixel lies as blue, green, red.
Surface picture_bgr24(int w, int h);

// The first byte of pixel (x, y).
Uint8* byte_at(SDL_Surface* s, int x, int y);

// True when the process runs against sdl12-compat (it reports 1.2.50 and
// later), false for classic SDL 1.2.15.
bool sdl12_compat_loaded();

// A 5- or 6-bit channel widened to 8 bits as the SDL in use saves a 16-bit
// screen as a 24-bit BMP: classic SDL shifts the bits up (31 gives 248),
// sdl12-compat scales to the full range rounding down (31 gives 255, 16 gives
// 131).
std::uint8_t saved_channel(unsigned value, int bits);

} // namespace fxtest
