// The programs' widening of channels without a palette against classic SDL
// 1.2.15's SDL_GetRGB, for every value of every mask layout that SDL's BMP
// loaders hand over. Classic SDL is loaded by its path, so the check runs
// the same under sdl12-compat.
#include "pixel.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <bit>
#include <string>

namespace {

using GetRgb = void (*)(Uint32, const SDL_PixelFormat*, Uint8*, Uint8*, Uint8*);

// Classic SDL's SDL_GetRGB, or null with the reason. When the library at
// the path is not classic SDL 1.2 (no such file on this machine) the test
// falls back on the SDL it runs against, if that is classic.
GetRgb classic_get_rgb(std::string* why)
{
    using Version = const SDL_version* (*)();
    void* library = dlopen(CLASSIC_SDL_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (library != nullptr) {
        auto version = reinterpret_cast<Version>(dlsym(library, "SDL_Linked_Version"));
        auto get_rgb = reinterpret_cast<GetRgb>(dlsym(library, "SDL_GetRGB"));
        if (version != nullptr && get_rgb != nullptr && version()->major == 1 && version()->minor == 2
            && version()->patch < 50)
            return get_rgb;
        *why = std::string(CLASSIC_SDL_LIBRARY) + " is not classic SDL 1.2";
    } else {
        *why = dlerror();
    }
    if (SDL_Linked_Version()->patch < 50)
        return &SDL_GetRGB;
    return nullptr;
}

struct Layout {
    const char* name;
    int bits;
    Uint32 red, green, blue, alpha;
};

// Shifts and losses as classic SDL works them out from the masks: the
// shift is the mask's lowest bit, the loss 8 less its run of ones.
SDL_PixelFormat format_of(const Layout& l)
{
    SDL_PixelFormat f{};
    f.BitsPerPixel = static_cast<Uint8>(l.bits);
    f.BytesPerPixel = static_cast<Uint8>((l.bits + 7) / 8);
    auto fill = [](Uint32 mask, Uint32* m, Uint8* shift, Uint8* loss) {
        *m = mask;
        *shift = static_cast<Uint8>(mask != 0 ? std::countr_zero(mask) : 0);
        *loss = static_cast<Uint8>(8 - (mask != 0 ? std::countr_one(mask >> *shift) : 0));
    };
    fill(l.red, &f.Rmask, &f.Rshift, &f.Rloss);
    fill(l.green, &f.Gmask, &f.Gshift, &f.Gloss);
    fill(l.blue, &f.Bmask, &f.Bshift, &f.Bloss);
    fill(l.alpha, &f.Amask, &f.Ashift, &f.Aloss);
    f.alpha = 255;
    return f;
}

// What the loaders give: the fixed 16, 24 and 32-bit forms (5-5-5 as both
// implementations give it once classic_form has run), the layouts that
// ImageMagick and GIMP write as bit fields, and others that bit fields
// allow: any order, channels of 1 to 8 bits, masks not packed together.
const Layout kLayouts[] = {
    {"5-6-5", 16, 0xF800, 0x07E0, 0x001F, 0},
    {"5-5-5", 16, 0x7C00, 0x03E0, 0x001F, 0},
    {"1-5-5-5 with alpha", 16, 0x7C00, 0x03E0, 0x001F, 0x8000},
    {"4-4-4-4 with alpha", 16, 0x0F00, 0x00F0, 0x000F, 0xF000},
    {"4-4-4 without alpha", 16, 0x0F00, 0x00F0, 0x000F, 0},
    {"5-5-5, blue first", 16, 0x001F, 0x03E0, 0x7C00, 0},
    {"6-5-5", 16, 0xFC00, 0x03E0, 0x001F, 0},
    {"3-3-2 in 16 bits", 16, 0x00E0, 0x001C, 0x0003, 0},
    {"1-3-3", 16, 0x8000, 0x7000, 0x0E00, 0},
    {"7-1-8", 16, 0xFE00, 0x0100, 0x00FF, 0},
    {"8-8-8", 24, 0xFF0000, 0x00FF00, 0x0000FF, 0},
    {"8-8-8, blue first", 24, 0x0000FF, 0x00FF00, 0xFF0000, 0},
    {"x-8-8-8", 32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0},
    {"8-8-8-8 with alpha", 32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000},
    {"8-8-8-8, alpha last", 32, 0xFF000000, 0x00FF0000, 0x0000FF00, 0x000000FF},
    {"6-6-6 apart", 32, 0x3F000000, 0x003F0000, 0x00003F00, 0},
    {"2-2-2", 32, 0x00030000, 0x00000300, 0x00000003, 0},
};

TEST(Widening, EqualsClassicSdlGetRgbForEveryValueOfEveryLayout)
{
    std::string why;
    const GetRgb classic = classic_get_rgb(&why);
    if (classic == nullptr)
        GTEST_SKIP() << "classic SDL 1.2 cannot be loaded: " << why;
    for (const Layout& l : kLayouts) {
        const SDL_PixelFormat format = format_of(l);
        const Widening widening = make_widening(&format);
        int wrong = 0;
        auto check = [&](Uint32 raw) {
            Uint8 c[3];
            classic(raw, &format, &c[0], &c[1], &c[2]);
            const Uint8 ours[3] = {widen(raw, widening.red), widen(raw, widening.green), widen(raw, widening.blue)};
            if ((c[0] != ours[0] || c[1] != ours[1] || c[2] != ours[2]) && ++wrong <= 3)
                ADD_FAILURE() << l.name << ": raw " << std::hex << raw << std::dec << " classic " << int(c[0]) << ","
                              << int(c[1]) << "," << int(c[2]) << " ours " << int(ours[0]) << "," << int(ours[1])
                              << "," << int(ours[2]);
        };
        if (l.bits <= 16) {
            for (Uint32 raw = 0; raw < 0x10000; ++raw)
                check(raw);
        } else {
            // Every value of each channel, the other bits (alpha among
            // them) clear, set, and in a pattern that moves with the value.
            for (Uint32 mask : {l.red, l.green, l.blue}) {
                const int shift = std::countr_zero(mask);
                for (Uint32 v = 0; v <= mask >> shift; ++v)
                    for (Uint32 rest : {0u, ~0u, 0x5A3C96E1u * (v + 1)})
                        check(v << shift | (rest & ~mask));
            }
        }
        EXPECT_EQ(wrong, 0) << l.name;
    }
}

// Where classic SDL has no rule of its own: a channel wider than 8 bits
// (its loss would be negative, so its shifts go beyond the word) keeps its
// top 8 bits; a mask with gaps counts by its span; no mask gives 0.
TEST(Widening, WideGappedAndMissingChannels)
{
    struct Case {
        Uint32 mask, raw;
        Uint8 byte;
    } cases[] = {
        {0x3FF00000, 0x3FF00000, 255}, {0x3FF00000, 0x20000000, 128}, {0x3FF00000, 0x00300000, 0},
        {0x3FF00000, 0x00400000, 1},   {0xFFFF, 0x8001, 128},         {0x0F0F, 0x0F0F, 0xF0},
        {0x0101, 0x0100, 0x80},        {0, 0xFFFFFFFF, 0},            {0xFFFFFFFF, 0xABCDEF12, 0xAB},
    };
    for (const Case& c : cases) {
        SDL_PixelFormat format{};
        format.Rmask = c.mask;
        EXPECT_EQ(widen(c.raw, make_widening(&format).red), c.byte) << std::hex << c.mask << " " << c.raw;
    }
}

} // namespace
