/*
 * Creates SDL software surfaces for the tests and answers questions that depend on their layout or
 * on the SDL library in use; the shorter helpers end in the make_surface that takes masks.
 */
#include "surfaces.h"

namespace fxtest {

Surface make_surface(int w, int h, int bits, Uint32 r, Uint32 g, Uint32 b, Uint32 a)
{
    // When SDL cannot create the surface, the result is a null Surface.
    return Surface(SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, bits, r, g, b, a));
}

Surface make_surface(int w, int h, int bits)
{
    switch (bits) {
    case 15: return make_surface(w, h, 15, 0x7C00, 0x03E0, 0x001F);
    case 16: return make_surface(w, h, 16, 0xF800, 0x07E0, 0x001F);
    case 24:
    case 32: return make_surface(w, h, bits, 0xFF0000, 0x00FF00, 0x0000FF);
    default: return make_surface(w, h, bits, 0, 0, 0);
    }
}

Surface screen565(int w, int h)
{
    return make_surface(w, h, 16);
}

Surface picture_bgr24(int w, int h)
{
    return make_surface(w, h, 24);
}

Uint8* byte_at(SDL_Surface* s, int x, int y)
{
    // Steps by pitch, since SDL may pad a row beyond its pixels.
    return static_cast<Uint8*>(s->pixels) + y * s->pitch + x * s->format->BytesPerPixel;
}

bool sdl12_compat_loaded()
{
    // The version of the library loaded at run time, not that of the headers.
    const SDL_version* v = SDL_Linked_Version();
    return v->major == 1 && v->minor == 2 && v->patch >= 50;
}

std::uint8_t saved_channel(unsigned value, int bits)
{
    // With 6 bits, 32 gives 32 * 255 / 63 = 129 under sdl12-compat and 32 << 2 = 128 otherwise.
    return static_cast<std::uint8_t>(sdl12_compat_loaded() ? value * 255 / ((1u << bits) - 1)
                                                           : value << (8 - bits));
}

} // namespace fxtest
