#include "fader.h"

#include "pixel.h"

namespace {

// One channel of the blend: the channel byte of the single-precision sum
// s + p * weight, the product rounded first.
Uint8 blend_channel(Uint8 s, Uint8 p, float weight)
{
    const float product = static_cast<float>(p) * weight;
    return channel_byte(static_cast<float>(s) + product);
}

// A surface's width or height as the passes count it. A negative one means
// no pixels: classic SDL's BMP loader gives a height of -2^31 for a header
// that claims it, over a pixel buffer of no rows.
unsigned extent(int size)
{
    return size > 0 ? static_cast<unsigned>(size) : 0u;
}

// The add pass at depth Depth; Bgr24: the surface has the BMP loader's
// 24-bit format, whose mapping the compiler then works out in advance.
template <Uint8 Depth, bool Bgr24>
void add_all(SDL_Surface* locked, Uint8* pixels, int n)
{
    SDL_Surface record;
    SDL_PixelFormat format;
    SDL_Surface* surface = copy_surface(locked, &record, &format);
    if constexpr (Bgr24)
        pin_bgr24_format(&format);
    const Uint16 pitch = surface->pitch;
    const unsigned w = extent(surface->w);
    const unsigned h = extent(surface->h);
    Uint8 unused[3];
    // int coordinates compared as unsigned numbers: the comparison the pass
    // defines, with coordinates whose addresses the compiler can step.
    for (int x = 0; static_cast<unsigned>(x) < w; ++x)
        for (int y = 0; static_cast<unsigned>(y) < h; ++y) {
            const Uint32 value = get_pixel(surface, x, y, Depth, pitch, unused);
            put_pixel(pixels, x, y, value + static_cast<Uint32>(n), Depth, pitch);
        }
}

// What the blend writes for one pixel when the target gives no colour bytes
// (S stays 0, 0, 0): the mapped pixel value of (red[P0], green[P1],
// blue[P2]), each entry made once per pass by blend_channel(0, P, weight)
// and the target format's channel maps.
struct BlendMaps {
    Uint32 red[256];
    Uint32 green[256];
    Uint32 blue[256];
};

void make_blend_maps(const ChannelMaps& target, float weight, BlendMaps* maps)
{
    for (int p = 0; p < 256; ++p) {
        const Uint8 c = blend_channel(0, static_cast<Uint8>(p), weight);
        maps->red[p] = target.red[c];
        maps->green[p] = target.green[c];
        maps->blue[p] = target.blue[c];
    }
}

// The blend pass for a target of depth TargetDepth and a source of depth
// SourceDepth (0: the source's depth value is only known at run time).
// maps is null when the per-pixel arithmetic and SDL's mapping are needed:
// a 24-bit target (its own bytes take part) or a palette target. widening
// gives the colours of a source without colour bytes or palette.
template <Uint8 TargetDepth, Uint8 SourceDepth, bool SourceBgr24>
void blend_all(SDL_Surface* locked_target, Uint8* target_pixels, SDL_Surface* locked_source,
               bool source_readable, float weight, const BlendMaps* maps, const Widening& widening)
{
    SDL_Surface target_record, source_record;
    SDL_PixelFormat target_format, source_format;
    SDL_Surface* target = copy_surface(locked_target, &target_record, &target_format);
    SDL_Surface* source = copy_surface(locked_source, &source_record, &source_format);
    if constexpr (SourceBgr24)
        pin_bgr24_format(&source_format);
    const Uint16 target_pitch = target->pitch;
    const Uint8 source_depth = SourceDepth != 0 ? SourceDepth : source->format->BitsPerPixel;
    const Uint16 source_pitch = source->pitch;
    const unsigned w = extent(target->w);
    const unsigned h = extent(target->h);
    const unsigned source_w = extent(source->w);
    const unsigned source_h = extent(source->h);
    for (int ix = 0; static_cast<unsigned>(ix) < w; ++ix)
        for (int iy = 0; static_cast<unsigned>(iy) < h; ++iy) {
            const unsigned x = static_cast<unsigned>(ix);
            const unsigned y = static_cast<unsigned>(iy);
            Uint8 s[3] = {0, 0, 0};
            Uint8 p[3] = {0, 0, 0};
            get_pixel(target, ix, iy, TargetDepth, target_pitch, s);
            if (source_readable && x < source_w && y < source_h) {
                if constexpr (SourceBgr24)
                    get_pixel(source, ix, iy, 24, source_pitch, p);
                else
                    get_colour(locked_source, ix, iy, source_depth, source_pitch, widening, p);
            }
            Uint32 value;
            if (!gives_colour_bytes(TargetDepth) && maps != nullptr)
                value = maps->red[p[0]] | maps->green[p[1]] | maps->blue[p[2]];
            else
                value = map_rgb(&target_format, blend_channel(s[0], p[0], weight),
                                blend_channel(s[1], p[1], weight), blend_channel(s[2], p[2], weight));
            put_pixel(target_pixels, ix, iy, value, TargetDepth, target_pitch);
        }
}

} // namespace

void add_to_pixels(SDL_Surface* surface, int n)
{
    Uint8* pixels = lock_pixels(surface);
    if (pixels != nullptr && is_bgr24_format(surface->format))
        add_all<24, true>(surface, pixels, n);
    else if (pixels != nullptr)
        with_depth(surface->format->BitsPerPixel, [&](auto depth) { add_all<depth(), false>(surface, pixels, n); });
    unlock_pixels(surface);
}

void blend_surfaces(SDL_Surface* target, SDL_Surface* source, float weight)
{
    Uint8* target_pixels = lock_pixels(target);
    const bool source_readable = lock_pixels(source) != nullptr;
    if (target_pixels != nullptr) {
        // Without colour bytes of its own the target's S is 0, 0, 0 for every
        // pixel, so each written value depends on the source's bytes alone.
        ChannelMaps target_maps;
        BlendMaps blend_maps;
        const BlendMaps* maps = nullptr;
        if (!gives_colour_bytes(target->format->BitsPerPixel) && make_channel_maps(target->format, &target_maps)) {
            make_blend_maps(target_maps, weight, &blend_maps);
            maps = &blend_maps;
        }
        const bool source_bgr24 = is_bgr24_format(source->format);
        const Widening widening = make_widening(source->format);
        with_depth(target->format->BitsPerPixel, [&](auto depth) {
            if (source_bgr24)
                blend_all<depth(), 24, true>(target, target_pixels, source, source_readable, weight, maps, widening);
            else
                blend_all<depth(), 0, false>(target, target_pixels, source, source_readable, weight, maps, widening);
        });
    }
    unlock_pixels(target);
    unlock_pixels(source);
}

void fade_frame(SDL_Surface* screen, SDL_Surface* picture, float* weight)
{
    add_to_pixels(screen, 1);
    add_to_pixels(picture, 2);
    *weight = *weight + kFadeWeightStep;
    blend_surfaces(screen, picture, *weight);
}
