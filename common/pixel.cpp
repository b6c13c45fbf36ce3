/*
 * Works out a format's channel arithmetic ahead of a pass, as shift counts for widening and tables
 * for mapping, and leaves palette matching to SDL.
 */
#include "pixel.h"

#include <bit>

namespace {

ChannelWidening channel_widening(Uint32 mask)
{
    // With mask 0, low would be 32 and the shift of the mask undefined.
    if (mask == 0)
        return ChannelWidening{0, 0, 0, 0};
    const int low = std::countr_zero(mask);
    const int span = std::bit_width(mask >> low);
    const int n = span < 8 ? span : 8;
    const int up = 8 - n;
    // Mask 0x07E0 gives low 5, n 6, up 2 and down 4, so channel value 32 widens to 128 | 2 = 130.
    // Below 4 bits, down is n, which shifts every bit out.
    const int down = n >= 4 ? 2 * n - 8 : n;
    return ChannelWidening{mask, static_cast<Uint8>(low + span - n), static_cast<Uint8>(up), static_cast<Uint8>(down)};
}

} // namespace

Widening make_widening(const SDL_PixelFormat* format)
{
    return Widening{channel_widening(format->Rmask), channel_widening(format->Gmask), channel_widening(format->Bmask)};
}

bool make_channel_maps(const SDL_PixelFormat* format, ChannelMaps* maps)
{
    if (format->palette != nullptr)
        return false;
    for (int v = 0; v < 256; ++v) {
        maps->red[v] = static_cast<Uint32>(v >> format->Rloss) << format->Rshift;
        maps->green[v] = static_cast<Uint32>(v >> format->Gloss) << format->Gshift;
        maps->blue[v] = static_cast<Uint32>(v >> format->Bloss) << format->Bshift | format->Amask;
    }
    return true;
}

Uint32 map_rgb_by_palette(SDL_PixelFormat format, Uint8 r, Uint8 g, Uint8 b)
{
    return SDL_MapRGB(&format, r, g, b);
}
