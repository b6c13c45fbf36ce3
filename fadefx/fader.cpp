#include "fader.h"

#include "pixel.h"

namespace {

// One channel of the blend: the low 8 bits of the truncated single-precision
// sum s + p * weight. A negative or NaN sum gives 0; so does a sum of 2^32 or
// more, since every float that large is a multiple of 512.
Uint8 blend_channel(Uint8 s, Uint8 p, float weight)
{
    const float product = static_cast<float>(p) * weight;
    const float sum = static_cast<float>(s) + product;
    if (!(sum > 0.0f) || sum >= 4294967296.0f)
        return 0;
    return static_cast<Uint8>(static_cast<Uint32>(sum));
}

bool is_24_bit(const SDL_Surface* surface)
{
    const Uint8 depth = surface->format->BitsPerPixel;
    return depth == 3 || depth == 24;
}

} // namespace

void add_to_pixels(SDL_Surface* surface, int n)
{
    Uint8* pixels = lock_pixels(surface);
    if (pixels != nullptr) {
        const Uint8 depth = surface->format->BitsPerPixel;
        const Uint16 pitch = surface->pitch;
        const unsigned w = static_cast<unsigned>(surface->w);
        const unsigned h = static_cast<unsigned>(surface->h);
        Uint8 unused[3];
        for (unsigned x = 0; x < w; ++x)
            for (unsigned y = 0; y < h; ++y) {
                const Uint32 value = get_pixel(surface, static_cast<int>(x), static_cast<int>(y), depth, pitch, unused);
                put_pixel(pixels, static_cast<int>(x), static_cast<int>(y), value + static_cast<Uint32>(n), depth, pitch);
            }
    }
    unlock_pixels(surface);
}

void blend_surfaces(SDL_Surface* target, SDL_Surface* source, float weight)
{
    Uint8* target_pixels = lock_pixels(target);
    const bool source_readable = lock_pixels(source) != nullptr;
    if (target_pixels != nullptr) {
        const Uint8 target_depth = target->format->BitsPerPixel;
        const Uint16 target_pitch = target->pitch;
        const Uint8 source_depth = source->format->BitsPerPixel;
        const Uint16 source_pitch = source->pitch;
        const bool source_has_bytes = is_24_bit(source);
        const unsigned w = static_cast<unsigned>(target->w);
        const unsigned h = static_cast<unsigned>(target->h);
        const unsigned source_w = static_cast<unsigned>(source->w);
        const unsigned source_h = static_cast<unsigned>(source->h);
        for (unsigned x = 0; x < w; ++x)
            for (unsigned y = 0; y < h; ++y) {
                const int ix = static_cast<int>(x);
                const int iy = static_cast<int>(y);
                Uint8 s[3] = {0, 0, 0};
                Uint8 p[3] = {0, 0, 0};
                get_pixel(target, ix, iy, target_depth, target_pitch, s);
                if (source_readable && x < source_w && y < source_h) {
                    const Uint32 raw = get_pixel(source, ix, iy, source_depth, source_pitch, p);
                    if (!source_has_bytes)
                        SDL_GetRGB(raw, source->format, &p[0], &p[1], &p[2]);
                }
                const Uint32 value = SDL_MapRGB(target->format, blend_channel(s[0], p[0], weight),
                                                blend_channel(s[1], p[1], weight),
                                                blend_channel(s[2], p[2], weight));
                put_pixel(target_pixels, ix, iy, value, target_depth, target_pitch);
            }
    }
    unlock_pixels(target);
    unlock_pixels(source);
}
