#include "pixel.h"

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
