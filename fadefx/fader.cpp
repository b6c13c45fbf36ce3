#include "fader.h"

#include <cstdint>
#include <cstring>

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

// The +2 on one pixel of the BMP loader's 24-bit layout (blue, green, red
// in memory): the 24-bit little-endian number plus 2, its carry out of red
// lost. Gives the new blue byte; the carry into green (2 blue values in
// 256) is the rare case.
inline unsigned add_two(Uint8* p)
{
    unsigned blue = p[0] + 2u;
    if (blue > 255u) [[unlikely]] {
        blue -= 256u;
        p[1] = static_cast<Uint8>(p[1] + 1);
        if (p[1] == 0)
            p[2] = static_cast<Uint8>(p[2] + 1);
    }
    p[0] = static_cast<Uint8>(blue);
    return blue;
}

// One row of the one-pass frame: w picture pixels get their +2, and each
// screen pixel the blend of the picture pixel just made, from the per-pass
// tables (what blend_all writes for a target without colour bytes). Kept
// out of line, so that the loop has the registers to itself; two pixels a
// round, stored as one word where the row allows it (the handhelds' caches
// keep no line for a store that misses, so each store is a write to memory).
[[gnu::noinline]] void fade_row(Uint8* p, Uint16* out, int w, const Uint32* red, const Uint32* green,
                                const Uint32* blue)
{
    // The blend of the pixel at q once it has its +2 (the tables hold 16-bit values).
    auto pixel = [&](Uint8* q) -> Uint32 {
        const unsigned b = add_two(q);
        return red[q[2]] | green[q[1]] | blue[b];
    };
    Uint16* end = out + w;
    if (out != end && reinterpret_cast<std::uintptr_t>(out) % 4 != 0) {
        *out++ = static_cast<Uint16>(pixel(p));
        p += 3;
    }
    for (Uint16* pairs_end = out + ((end - out) & ~1); out != pairs_end; out += 2, p += 6) {
        const Uint32 first = pixel(p);
        const Uint32 second = pixel(p + 3);
        const Uint32 pair = SDL_BYTEORDER == SDL_LIL_ENDIAN ? (first | second << 16) : (first << 16 | second);
        std::memcpy(__builtin_assume_aligned(out, 4), &pair, 4);
    }
    if (out != end)
        *out = static_cast<Uint16>(pixel(p));
}

// The frame in one row-by-row pass: the picture's +2 and, at once, the blend
// of the pixel it has just made; the picture beyond the screen gets its +2
// alone. The screen's +1 is left out: the blend overwrites every screen
// pixel without reading it (S is 0, 0, 0 on a 16-bit target).
void fade_in_one_pass(SDL_Surface* screen, SDL_Surface* picture, float weight)
{
    ChannelMaps screen_maps;
    make_channel_maps(screen->format, &screen_maps);
    BlendMaps maps;
    make_blend_maps(screen_maps, weight, &maps);
    // Only a pixel's 16 bits are stored: fade_row puts two in one word.
    for (int i = 0; i < 256; ++i) {
        maps.red[i] &= 0xFFFF;
        maps.green[i] &= 0xFFFF;
        maps.blue[i] &= 0xFFFF;
    }
    const int w = screen->w;
    const int h = screen->h;
    const int picture_w = picture->w;
    const int picture_h = picture->h;
    const unsigned screen_pitch = screen->pitch;
    const unsigned picture_pitch = picture->pitch;
    Uint8* screen_row = static_cast<Uint8*>(screen->pixels);
    Uint8* picture_row = static_cast<Uint8*>(picture->pixels);
    for (int y = 0; y < picture_h; ++y) {
        int x = 0;
        if (y < h) {
            fade_row(picture_row, static_cast<Uint16*>(__builtin_assume_aligned(screen_row, 2)), w, maps.red,
                     maps.green, maps.blue);
            x = w;
        }
        for (Uint8* p = picture_row + 3 * x; x < picture_w; ++x, p += 3)
            add_two(p);
        screen_row += screen_pitch;
        picture_row += picture_pitch;
    }
}

} // namespace

bool fade_frame_fits_one_pass(const SDL_Surface* screen, const SDL_Surface* picture)
{
    if (screen == nullptr || picture == nullptr || screen == picture || SDL_MUSTLOCK(screen)
        || SDL_MUSTLOCK(picture) || screen->pixels == nullptr || picture->pixels == nullptr)
        return false;
    const SDL_PixelFormat* f = screen->format;
    if (f->BitsPerPixel != 16 || f->palette != nullptr || !is_bgr24_format(picture->format))
        return false;
    if (screen->w <= 0 || screen->h <= 0 || picture->w < screen->w || picture->h < screen->h)
        return false;
    // 16-bit stores at aligned addresses, and no byte of one surface in the other.
    const auto s = reinterpret_cast<std::uintptr_t>(screen->pixels);
    const auto p = reinterpret_cast<std::uintptr_t>(picture->pixels);
    const std::uintptr_t s_end = s + static_cast<std::uintptr_t>(screen->pitch) * static_cast<unsigned>(screen->h);
    const std::uintptr_t p_end = p + static_cast<std::uintptr_t>(picture->pitch) * static_cast<unsigned>(picture->h);
    return s % 2 == 0 && screen->pitch % 2 == 0 && (s_end <= p || p_end <= s);
}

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
    if (fade_frame_fits_one_pass(screen, picture)) {
        *weight = *weight + kFadeWeightStep;
        fade_in_one_pass(screen, picture, *weight);
        return;
    }
    add_to_pixels(screen, 1);
    add_to_pixels(picture, 2);
    *weight = *weight + kFadeWeightStep;
    blend_surfaces(screen, picture, *weight);
}
