// Single-pixel access on SDL surfaces of every pixel size.
//
// A pass over a surface calls lock_pixels once, then any number of put_pixel
// and get_pixel calls, then unlock_pixels once (also when lock_pixels gave
// null, in which case the pass touches no pixel). No bounds are checked: the
// caller keeps 0 <= x < w and 0 <= y < h.
//
// The operations are inline so that a pass compiles to plain loads and
// stores: a pass that calls them with a depth known at compile time (see
// with_depth) gets code without any per-pixel depth test.
#pragma once

#include <SDL.h>

#include <cstring>
#include <type_traits>

// Depth values name a pixel size by bytes or by bits: 1/8, 2/16, 3/24, 4/32.
// Any other value (15 among them) names no size.
constexpr int pixel_bytes(Uint8 depth)
{
    switch (depth) {
    case 1: case 8: return 1;
    case 2: case 16: return 2;
    case 3: case 24: return 3;
    case 4: case 32: return 4;
    default: return 0;
    }
}

// True for the depth values whose get_pixel hands out colour bytes (3, 24).
constexpr bool gives_colour_bytes(Uint8 depth)
{
    return pixel_bytes(depth) == 3;
}

// A floating-point channel result as a channel byte: truncated toward zero,
// low 8 bits kept. A negative or NaN value gives 0; so does a value of 2^32
// or more, since every float that large is a multiple of 512.
inline Uint8 channel_byte(float value)
{
    if (!(value > 0.0f) || value >= 4294967296.0f)
        return 0;
    return static_cast<Uint8>(static_cast<Uint32>(value));
}

// SDL_MapRGB of a palette format, given a copy of the format record (the
// copy keeps the palette pointer): taking the record by value keeps the
// caller's record private to the caller (see SurfaceView).
Uint32 map_rgb_by_palette(SDL_PixelFormat format, Uint8 r, Uint8 g, Uint8 b);

// SDL_MapRGB(format, r, g, b). A format without a palette maps by its masks
// alone: each channel loses its low bits and moves to its place, and the
// alpha mask is set; that formula is worked out here. A palette format asks
// SDL for the nearest palette entry.
inline Uint32 map_rgb(const SDL_PixelFormat* format, Uint8 r, Uint8 g, Uint8 b)
{
    if (format->palette != nullptr) [[unlikely]]
        return map_rgb_by_palette(*format, r, g, b);
    return static_cast<Uint32>(r >> format->Rloss) << format->Rshift
           | static_cast<Uint32>(g >> format->Gloss) << format->Gshift
           | static_cast<Uint32>(b >> format->Bloss) << format->Bshift | format->Amask;
}

// map_rgb of a format without a palette as three tables:
// map_rgb(format, r, g, b) == red[r] | green[g] | blue[b] (the alpha mask is
// folded into blue). A pass builds them once and then maps without reading
// the format per pixel.
struct ChannelMaps {
    Uint32 red[256];
    Uint32 green[256];
    Uint32 blue[256];
};

// Fills the tables; false (tables untouched) for a palette format.
bool make_channel_maps(const SDL_PixelFormat* format, ChannelMaps* maps);

// The surface's pixel pointer, taken after locking it when SDL's must-lock
// rule asks for it; null when the lock fails or the surface's BitsPerPixel
// is no accepted depth value (a lock taken then stays until unlock_pixels).
inline Uint8* lock_pixels(SDL_Surface* surface)
{
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) < 0)
        return nullptr;
    if (pixel_bytes(surface->format->BitsPerPixel) == 0)
        return nullptr;
    return static_cast<Uint8*>(surface->pixels);
}

// Releases the lock that lock_pixels took, if the surface needs locking.
inline void unlock_pixels(SDL_Surface* surface)
{
    if (SDL_MUSTLOCK(surface))
        SDL_UnlockSurface(surface);
}

// Every pixel of the surface 0 (black in every format without a palette);
// the surface is locked, or needs no lock.
inline void clear_pixels(SDL_Surface* surface)
{
    if (surface == nullptr || surface->pixels == nullptr)
        return;
    for (int y = 0; y < surface->h; ++y)
        std::memset(static_cast<Uint8*>(surface->pixels) + static_cast<long>(y) * surface->pitch, 0,
                    static_cast<std::size_t>(surface->w) * surface->format->BytesPerPixel);
}

// Stores the low bytes of value at (x, y). Depth 3/24 always stores the
// lowest byte first, whatever the surface format says.
inline void put_pixel(Uint8* pixels, int x, int y, Uint32 value, Uint8 depth, Uint16 pitch)
{
    const int bpp = pixel_bytes(depth);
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

// The raw value at (x, y), zero-extended. Depth 3/24 reads the colour bytes
// at the format's shifts, writes red, green, blue to rgb[0..2] and gives
// SDL_MapRGB of them; every other depth leaves rgb untouched. An unknown
// depth gives 0.
inline Uint32 get_pixel(SDL_Surface* surface, int x, int y, Uint8 depth, Uint16 pitch, Uint8* rgb)
{
    const int bpp = pixel_bytes(depth);
    const Uint8* p = static_cast<const Uint8*>(surface->pixels) + static_cast<long>(y) * pitch
                     + static_cast<long>(x) * bpp;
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
        return map_rgb(f, rgb[0], rgb[1], rgb[2]);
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

// How a channel of a pixel format without a palette becomes a colour byte.
// One fixed rule, the one classic SDL 1.2.15's SDL_GetRGB follows (the
// library of the handheld): the channel's n bits move up to the top of the
// byte and, when n is 4 or more, the channel's own top bits fill the bits
// below (5 bits abcde give abcdeabc, 6 bits abcdef give abcdefab, 4 bits abcd
// give abcdabcd); a channel of 1 to 3 bits is only moved up (abc gives
// abc00000). A channel wider than 8 bits keeps its top 8 bits, and a channel
// without bits (mask 0) gives 0. n is the span of the mask, from its lowest
// to its highest bit. sdl12-compat's SDL_GetRGB widens by another rule (5 bits
// 4 give 32, not 33), so the programs widen by this one themselves.
struct ChannelWidening {
    Uint32 mask;  // the channel's bits in a pixel value
    Uint8 shift;  // (value & mask) >> shift: the channel's top 8 bits at most
    Uint8 up;     // 8 - n
    Uint8 down;   // 2n - 8 for n from 4 to 8; n below 4 (nothing to fill)
};

// The red, green and blue channels of one format; a pass makes it once.
struct Widening {
    ChannelWidening red, green, blue;
};

// The widening of a format's red, green and blue masks (a palette format's
// masks are 0, and its colours come from the palette instead).
Widening make_widening(const SDL_PixelFormat* format);

inline Uint8 widen(Uint32 raw, const ChannelWidening& channel)
{
    const Uint32 v = (raw & channel.mask) >> channel.shift;
    return static_cast<Uint8>(v << channel.up | v >> channel.down);
}

// The red, green and blue bytes of pixel (x, y) at any depth: on the 24-bit
// path the bytes get_pixel hands out; in a palette format the palette entry
// of the raw value (SDL_GetRGB); otherwise the raw value's channels widened
// by `widening`, made with make_widening of the surface's format.
inline void get_colour(SDL_Surface* surface, int x, int y, Uint8 depth, Uint16 pitch, const Widening& widening,
                       Uint8* rgb)
{
    const Uint32 raw = get_pixel(surface, x, y, depth, pitch, rgb);
    if (gives_colour_bytes(depth))
        return;
    if (surface->format->palette != nullptr) {
        SDL_GetRGB(raw, surface->format, &rgb[0], &rgb[1], &rgb[2]);
        return;
    }
    rgb[0] = widen(raw, widening.red);
    rgb[1] = widen(raw, widening.green);
    rgb[2] = widen(raw, widening.blue);
}

// Fills a pass's own copy of a surface record and of its pixel format and
// gives the copied record, for get_pixel to read through: get_pixel(copy, ...)
// reads the same pixels with the same format as get_pixel(surface, ...).
// Since no store through a pixel pointer can reach a local copy, the compiler
// then reads the record and the format once per pass instead of once per
// pixel. Made after lock_pixels (which may move the pixels), used only
// within the pass and never handed to SDL. Record and format must be two
// separate locals: handing the format's fields to map_rgb_by_palette then
// exposes nothing of the record.
inline SDL_Surface* copy_surface(const SDL_Surface* surface, SDL_Surface* record, SDL_PixelFormat* format)
{
    *format = *surface->format;
    *record = *surface;
    record->format = format;
    return record;
}

// The format that SDL's BMP loader gives 24-bit pictures: red in bits 16-23,
// green in 8-15, blue in 0-7, no alpha, no palette.
inline bool is_bgr24_format(const SDL_PixelFormat* f)
{
    return f->BitsPerPixel == 24 && f->palette == nullptr && f->Rshift == 16 && f->Gshift == 8
           && f->Bshift == 0 && f->Rloss == 0 && f->Gloss == 0 && f->Bloss == 0 && f->Amask == 0;
}

// Writes the values that is_bgr24_format checked into a pass's copy of such
// a format: nothing changes, but written here they are constants that the
// compiler folds into get_pixel and map_rgb.
inline void pin_bgr24_format(SDL_PixelFormat* f)
{
    f->BitsPerPixel = 24;
    f->palette = nullptr;
    f->Rshift = 16;
    f->Gshift = 8;
    f->Bshift = 0;
    f->Rloss = f->Gloss = f->Bloss = 0;
    f->Amask = 0;
}

// A depth value as a compile-time constant: with_depth calls
// pass(DepthConstant<d>{}) for the accepted depth value d that equals depth,
// so that the pass's body is compiled once per size with get_pixel and
// put_pixel specialised; for any other value it does nothing.
template <Uint8 D>
using DepthConstant = std::integral_constant<Uint8, D>;

template <typename Pass>
void with_depth(Uint8 depth, Pass&& pass)
{
    switch (depth) {
    case 1: pass(DepthConstant<1>{}); break;
    case 8: pass(DepthConstant<8>{}); break;
    case 2: pass(DepthConstant<2>{}); break;
    case 16: pass(DepthConstant<16>{}); break;
    case 3: pass(DepthConstant<3>{}); break;
    case 24: pass(DepthConstant<24>{}); break;
    case 4: pass(DepthConstant<4>{}); break;
    case 32: pass(DepthConstant<32>{}); break;
    default: break;
    }
}
