#include "pixel.h"

#include <cstring>

namespace {

// Bytes per pixel for a depth value, 0 for a value that names no size.
int bytes_per_pixel(Uint8 depth)
{
    switch (depth) {
    case 1: case 8: return 1;
    case 2: case 16: return 2;
    case 3: case 24: return 3;
    case 4: case 32: return 4;
    default: return 0;
    }
}

} // namespace

Uint8* lock_pixels(SDL_Surface* surface)
{
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) < 0)
        return nullptr;
    if (bytes_per_pixel(surface->format->BitsPerPixel) == 0)
        return nullptr;
    return static_cast<Uint8*>(surface->pixels);
}

void unlock_pixels(SDL_Surface* surface)
{
    if (SDL_MUSTLOCK(surface))
        SDL_UnlockSurface(surface);
}

void put_pixel(Uint8* pixels, int x, int y, Uint32 value, Uint8 depth, Uint16 pitch)
{
    const int bpp = bytes_per_pixel(depth);
    Uint8* p = pixels + static_cast<long>(y) * pitch + static_cast<long>(x) * bpp;
    switch (bpp) {
    case 1:
        *p = static_cast<Uint8>(value);
        break;
    case 2: {
        const Uint16 v = static_cast<Uint16>(value);
        std::memcpy(p, &v, 2);
        break;
    }
    case 3:
        p[0] = static_cast<Uint8>(value);
        p[1] = static_cast<Uint8>(value >> 8);
        p[2] = static_cast<Uint8>(value >> 16);
        break;
    case 4:
        std::memcpy(p, &value, 4);
        break;
    default:
        break;
    }
}

Uint32 get_pixel(SDL_Surface* surface, int x, int y, Uint8 depth, Uint16 pitch, Uint8* rgb)
{
    const int bpp = bytes_per_pixel(depth);
    const Uint8* p = static_cast<const Uint8*>(surface->pixels)
                     + static_cast<long>(y) * pitch + static_cast<long>(x) * bpp;
    switch (bpp) {
    case 1:
        return *p;
    case 2: {
        Uint16 v;
        std::memcpy(&v, p, 2);
        return v;
    }
    case 3: {
        const SDL_PixelFormat* f = surface->format;
        rgb[0] = p[f->Rshift / 8];
        rgb[1] = p[f->Gshift / 8];
        rgb[2] = p[f->Bshift / 8];
        return SDL_MapRGB(surface->format, rgb[0], rgb[1], rgb[2]);
    }
    case 4: {
        Uint32 v;
        std::memcpy(&v, p, 4);
        return v;
    }
    default:
        return 0;
    }
}
