// The passes' fast paths against the plain per-pixel form they replace, over
// every input they can see: the inline mapping and its per-channel tables
// against SDL_MapRGB, the fader's per-pass blend tables against the
// single-precision arithmetic for the program's weights, the blend-in's
// whole-number path against the same arithmetic for all byte pairs, the
// specialised passes against plain loops, and each program's frame in one
// pass against its separate passes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "canvas.h"
#include "fader.h"
#include "lock_probe.h"
#include "pixel.h"
#include "surfaces.h"

namespace {

using fxtest::byte_at;
using fxtest::picture_bgr24;
using fxtest::screen565;
using fxtest::Surface;

Surface make(int w, int h, int bits, Uint32 r, Uint32 g, Uint32 b, Uint32 a = 0)
{
    return fxtest::make_surface(w, h, bits, r, g, b, a);
}

// The plain single-precision blend of one channel: the low 8 bits of the
// truncated sum s + p * weight, 0 for a sum that is negative, NaN or 2^32
// and beyond.
Uint8 plain_blend(Uint8 s, Uint8 p, float weight)
{
    const float product = static_cast<float>(p) * weight;
    const float sum = static_cast<float>(s) + product;
    if (!(sum > 0.0f) || sum >= 4294967296.0f)
        return 0;
    return static_cast<Uint8>(static_cast<Uint32>(sum));
}

// ---- mapping ----

// The formats the programs map with, over all 2^24 colours.
TEST(MapRgb, FormulaAndChannelMapsEqualSdlForEveryColourOfTheFormatsInUse)
{
    const Surface surfaces[] = {screen565(1, 1), picture_bgr24(1, 1)};
    for (const Surface& s : surfaces) {
        const SDL_PixelFormat* f = s->format;
        ChannelMaps maps;
        ASSERT_TRUE(make_channel_maps(f, &maps));
        int mismatches = 0;
        for (int r = 0; r < 256; ++r)
            for (int g = 0; g < 256; ++g)
                for (int b = 0; b < 256; ++b) {
                    const Uint32 sdl = SDL_MapRGB(s->format, static_cast<Uint8>(r), static_cast<Uint8>(g),
                                                  static_cast<Uint8>(b));
                    const Uint32 formula = map_rgb(f, static_cast<Uint8>(r), static_cast<Uint8>(g),
                                                   static_cast<Uint8>(b));
                    const Uint32 tables = maps.red[r] | maps.green[g] | maps.blue[b];
                    if ((sdl != formula || sdl != tables) && ++mismatches <= 5)
                        ADD_FAILURE() << int(f->BitsPerPixel) << "-bit " << r << "," << g << "," << b << ": SDL "
                                      << sdl << " formula " << formula << " tables " << tables;
                }
        EXPECT_EQ(mismatches, 0) << int(f->BitsPerPixel) << "-bit";
    }
}

// Other mask formats, an alpha mask among them, over a grid of colours; a
// palette format keeps SDL's own answer and gets no tables.
TEST(MapRgb, OtherFormatsAgreeWithSdlAndPalettesStayWithSdl)
{
    const Surface surfaces[] = {
        make(1, 1, 15, 0x7C00, 0x03E0, 0x001F),
        make(1, 1, 24, 0x0000FF, 0x00FF00, 0xFF0000),
        make(1, 1, 32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000),
        make(1, 1, 32, 0x000000FF, 0x0000FF00, 0x00FF0000),
    };
    for (const Surface& s : surfaces) {
        ChannelMaps maps;
        ASSERT_TRUE(make_channel_maps(s->format, &maps));
        for (int r = 0; r < 256; r += 3)
            for (int g = 0; g < 256; g += 5)
                for (int b = 0; b < 256; b += 7) {
                    const Uint32 sdl = SDL_MapRGB(s->format, static_cast<Uint8>(r), static_cast<Uint8>(g),
                                                  static_cast<Uint8>(b));
                    ASSERT_EQ(map_rgb(s->format, static_cast<Uint8>(r), static_cast<Uint8>(g), static_cast<Uint8>(b)),
                              sdl)
                        << int(s->format->BitsPerPixel) << "-bit " << r << "," << g << "," << b;
                    ASSERT_EQ(maps.red[r] | maps.green[g] | maps.blue[b], sdl);
                }
    }

    Surface paletted = make(1, 1, 8, 0, 0, 0);
    SDL_Color colours[256];
    for (int i = 0; i < 256; ++i)
        colours[i] = SDL_Color{static_cast<Uint8>(i), static_cast<Uint8>(255 - i), static_cast<Uint8>(i * 7), 0};
    SDL_SetColors(paletted.get(), colours, 0, 256);
    ChannelMaps maps;
    EXPECT_FALSE(make_channel_maps(paletted->format, &maps));
    for (int c = 0; c < 256; c += 5)
        EXPECT_EQ(map_rgb(paletted->format, static_cast<Uint8>(c), static_cast<Uint8>(255 - c), 9),
                  SDL_MapRGB(paletted->format, static_cast<Uint8>(c), static_cast<Uint8>(255 - c), 9));
}

// ---- fader ----

// Pixel i of a 256 x 1 picture: every byte value once in every channel, the
// channels different from each other.
void fill_all_bytes(SDL_Surface* picture)
{
    for (int i = 0; i < 256; ++i) {
        Uint8* p = byte_at(picture, i, 0);
        p[2] = static_cast<Uint8>(i);            // red
        p[1] = static_cast<Uint8>(255 - i);      // green
        p[0] = static_cast<Uint8>(i * 7 + 3);    // blue
    }
}

// The blend onto the 16-bit screen works from a table per pass; for every
// weight of the program's first 20000 frames and for far larger ones, every
// picture byte gives what the plain arithmetic gives.
TEST(FastBlend, SixteenBitScreenMatchesThePlainArithmeticForTheProgramsWeights)
{
    Surface screen = screen565(256, 1);
    Surface picture = picture_bgr24(256, 1);
    fill_all_bytes(picture.get());
    std::vector<float> weights;
    float weight = 1.0f;
    for (int frame = 1; frame <= 20000; ++frame) {
        weight = weight + 0.3f;
        weights.push_back(weight);
    }
    for (float w : {8388608.0f, 1234567.9f, 65536.0f, 1.0f, 0.0f, -1.5f, 3.0e9f, std::nanf("")})
        weights.push_back(w);
    for (float w : weights) {
        blend_surfaces(screen.get(), picture.get(), w);
        for (int i = 0; i < 256; ++i) {
            const Uint8* p = byte_at(picture.get(), i, 0);
            const Uint32 expected = SDL_MapRGB(screen->format, plain_blend(0, p[2], w), plain_blend(0, p[1], w),
                                               plain_blend(0, p[0], w));
            Uint16 got;
            std::memcpy(&got, byte_at(screen.get(), i, 0), 2);
            ASSERT_EQ(got, expected) << "weight " << w << " pixel " << i;
        }
    }
}

// A palette target takes SDL's mapping of the blended bytes.
TEST(FastBlend, PaletteTargetKeepsSdlsMapping)
{
    Surface target = make(256, 1, 8, 0, 0, 0);
    SDL_Color colours[256];
    for (int i = 0; i < 256; ++i)
        colours[i] = SDL_Color{static_cast<Uint8>(i), static_cast<Uint8>(i * 3), static_cast<Uint8>(255 - i), 0};
    SDL_SetColors(target.get(), colours, 0, 256);
    Surface picture = picture_bgr24(256, 1);
    fill_all_bytes(picture.get());
    const float w = 1.3f;
    blend_surfaces(target.get(), picture.get(), w);
    for (int i = 0; i < 256; ++i) {
        const Uint8* p = byte_at(picture.get(), i, 0);
        EXPECT_EQ(*byte_at(target.get(), i, 0), SDL_MapRGB(target->format, plain_blend(0, p[2], w),
                                                           plain_blend(0, p[1], w), plain_blend(0, p[0], w)))
            << i;
    }
}

// The +n pass on every 16-bit value, and on 24-bit pixels of the BMP layout
// (specialised) and of the reversed layout (general), against the plain sum
// of the pixel's bytes read as one little-endian number.
TEST(FastAdd, SpecialisedPassesEqualThePlainSum)
{
    Surface screen = screen565(256, 256);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            const Uint16 v = static_cast<Uint16>(y * 256 + x);
            std::memcpy(byte_at(screen.get(), x, y), &v, 2);
        }
    add_to_pixels(screen.get(), 1);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            Uint16 v;
            std::memcpy(&v, byte_at(screen.get(), x, y), 2);
            ASSERT_EQ(v, static_cast<Uint16>(y * 256 + x + 1)) << x << "," << y;
        }

    const Surface pictures[] = {picture_bgr24(64, 48), make(64, 48, 24, 0x0000FF, 0x00FF00, 0xFF0000)};
    for (const Surface& picture : pictures) {
        std::vector<Uint32> before;
        Uint32 state = 12345;
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x) {
                state = state * 1103515245u + 12345u;
                // Every tenth pixel sits just below a carry.
                const Uint32 v = (x + y) % 10 == 0 ? 0xFFFFFEu + (state >> 31) : state >> 8;
                before.push_back(v & 0xFFFFFF);
                Uint8* p = byte_at(picture.get(), x, y);
                p[0] = static_cast<Uint8>(v);
                p[1] = static_cast<Uint8>(v >> 8);
                p[2] = static_cast<Uint8>(v >> 16);
            }
        add_to_pixels(picture.get(), 2);
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x) {
                const Uint8* p = byte_at(picture.get(), x, y);
                const Uint32 got = p[0] | p[1] << 8 | p[2] << 16;
                ASSERT_EQ(got, (before[static_cast<size_t>(y * 64 + x)] + 2) & 0xFFFFFF)
                    << x << "," << y << " Rshift " << int(picture->format->Rshift);
            }
    }
}

// ---- canvas ----

class FastCanvas : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::memset(canvas, 0, sizeof canvas);
        saved_weight_ = blend_weight;
        saved_screen_ = screen;
    }
    void TearDown() override
    {
        blend_weight = saved_weight_;
        screen = saved_screen_;
        std::memset(canvas, 0, sizeof canvas);
    }

private:
    float saved_weight_ = 1.0f;
    SDL_Surface* saved_screen_ = nullptr;
};

// Cell i = x * 240 + y below 65536 holds every (old, picture byte) pair once
// in red (old = i mod 256, byte = i / 256) and once reversed in green; blue
// mixes both. For whole-number weights (the byte-sum path) and others (the
// single-precision path), on a BMP-layout picture and on a 32-bit one, every
// cell ends as the plain arithmetic says.
TEST_F(FastCanvas, BlendInEqualsThePlainArithmeticForAllBytePairs)
{
    const float weights[] = {1.0f, 2.0f, 0.0f, 3.0f, 65536.0f, 65793.0f, 1.3f, 0.5f, -1.0f, 1.0e7f, 3.0e9f};
    Surface pictures[] = {picture_bgr24(kCanvasWidth, kCanvasHeight),
                          make(kCanvasWidth, kCanvasHeight, 32, 0xFF0000, 0x00FF00, 0x0000FF)};
    auto old_byte = [](int i, int ch) {
        return static_cast<Uint8>(ch == 0 ? i : ch == 1 ? i >> 8 : i * 5 + (i >> 8));
    };
    auto picture_byte = [](int i, int ch) {
        return static_cast<Uint8>(ch == 0 ? i >> 8 : ch == 1 ? i : (i >> 8) * 3 + i);
    };
    for (Surface& picture : pictures) {
        for (int x = 0; x < kCanvasWidth; ++x)
            for (int y = 0; y < kCanvasHeight; ++y) {
                const int i = x * kCanvasHeight + y;
                const Uint32 v = static_cast<Uint32>(picture_byte(i, 0)) << 16 | picture_byte(i, 1) << 8
                                 | picture_byte(i, 2);
                std::memcpy(byte_at(picture.get(), x, y), &v, picture->format->BytesPerPixel);
            }
        for (float w : weights) {
            blend_weight = w;
            for (int x = 0; x < kCanvasWidth; ++x)
                for (int y = 0; y < kCanvasHeight; ++y)
                    for (int ch = 0; ch < 3; ++ch)
                        canvas[x][y][ch] = old_byte(x * kCanvasHeight + y, ch);
            blend_in_image(picture.get());
            for (int x = 0; x < kCanvasWidth; ++x)
                for (int y = 0; y < kCanvasHeight; ++y)
                    for (int ch = 0; ch < 3; ++ch) {
                        const int i = x * kCanvasHeight + y;
                        ASSERT_EQ(canvas[x][y][ch], plain_blend(old_byte(i, ch), picture_byte(i, ch), w))
                            << "weight " << w << " cell " << x << "," << y << " channel " << ch << " "
                            << int(picture->format->BitsPerPixel) << "-bit";
                    }
        }
    }
}

// The smoothing pass carries each block's lower pair sum down the column; on
// a canvas of pseudo-random bytes, for each drift colour, it gives what the
// plain form gives: every new cell from a copy of the old canvas, column 319,
// row 239, byte 3 and everything beyond left alone.
TEST_F(FastCanvas, SmoothingEqualsThePlainFormFromACopy)
{
    struct Flags {
        int red, green, blue;
    } flag_sets[] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    const int saved[3] = {drift_red, drift_green, drift_blue};
    static Uint8 old[kCanvasColumns][kCanvasRows][4];
    Uint32 state = 99;
    for (const Flags& f : flag_sets) {
        for (int x = 0; x < kCanvasColumns; ++x)
            for (int y = 0; y < kCanvasRows; ++y)
                for (int ch = 0; ch < 3; ++ch) {
                    state = state * 1664525u + 1013904223u;
                    canvas[x][y][ch] = x < kCanvasWidth && y < kCanvasHeight ? static_cast<Uint8>(state >> 24) : 0;
                }
        std::memcpy(old, canvas, sizeof old);
        drift_red = f.red;
        drift_green = f.green;
        drift_blue = f.blue;
        smooth_and_drift();
        const int rise = f.red == 1 ? 0 : f.green == 1 ? 1 : 2;
        for (int x = 0; x < kCanvasColumns; ++x)
            for (int y = 0; y < kCanvasRows; ++y)
                for (int ch = 0; ch < 4; ++ch) {
                    Uint8 expected = old[x][y][ch];
                    if (ch < 3 && x < kCanvasWidth - 1 && y < kCanvasHeight - 1) {
                        const int mean = (old[x][y][ch] + old[x + 1][y][ch] + old[x][y + 1][ch]
                                          + old[x + 1][y + 1][ch]) >> 2;
                        expected = static_cast<Uint8>(ch == rise ? mean + 1 : mean - 1);
                    }
                    ASSERT_EQ(canvas[x][y][ch], expected) << x << "," << y << " channel " << ch << " rise " << rise;
                }
    }
    drift_red = saved[0];
    drift_green = saved[1];
    drift_blue = saved[2];
}

// The present pass maps through tables on the 5-6-5 screen and through SDL
// on a palette target; both equal SDL_MapRGB of every cell.
TEST_F(FastCanvas, PresentEqualsSdlMapRgbOfEveryCell)
{
    for (int x = 0; x < kCanvasWidth; ++x)
        for (int y = 0; y < kCanvasHeight; ++y) {
            canvas[x][y][0] = static_cast<Uint8>(x * 3 + y);
            canvas[x][y][1] = static_cast<Uint8>(y * 5 + x / 2);
            canvas[x][y][2] = static_cast<Uint8>(x ^ y);
        }
    Surface wide = screen565(kCanvasWidth, kCanvasHeight);
    Surface paletted = make(kCanvasWidth, kCanvasHeight, 8, 0, 0, 0);
    SDL_Color colours[256];
    for (int i = 0; i < 256; ++i)
        colours[i] = SDL_Color{static_cast<Uint8>(i * 11), static_cast<Uint8>(i), static_cast<Uint8>(255 - i), 0};
    SDL_SetColors(paletted.get(), colours, 0, 256);
    for (SDL_Surface* target : {wide.get(), paletted.get()}) {
        screen = target;
        present_canvas(target);
        for (int x = 0; x < kCanvasWidth; ++x)
            for (int y = 0; y < kCanvasHeight; ++y) {
                Uint32 got = 0;
                std::memcpy(&got, byte_at(target, x, y), target->format->BytesPerPixel);
                ASSERT_EQ(got, SDL_MapRGB(target->format, canvas[x][y][0], canvas[x][y][1], canvas[x][y][2]))
                    << x << "," << y << " " << int(target->format->BitsPerPixel) << "-bit";
            }
    }
}

// ---- frames in one pass ----

Uint32 next_random(Uint32* state)
{
    *state ^= *state << 13;
    *state ^= *state >> 17;
    *state ^= *state << 5;
    return *state;
}

// Random bytes in every row, padding included; in a 24-bit surface every
// third pixel sits just below a carry out of its first byte (FE or FF), half
// of those also out of the second, half of those out of the third.
void fill_random(SDL_Surface* s, Uint32 seed)
{
    Uint32 state = seed * 2654435761u + 1;
    for (int y = 0; y < s->h; ++y) {
        Uint8* row = static_cast<Uint8*>(s->pixels) + y * s->pitch;
        for (int i = 0; i < s->pitch; ++i)
            row[i] = static_cast<Uint8>(next_random(&state) >> 24);
        for (int x = 0; s->format->BytesPerPixel == 3 && x < s->w; x += 3) {
            const Uint32 r = next_random(&state);
            Uint8* p = row + 3 * x;
            p[0] = static_cast<Uint8>(0xFE | (r & 1));
            if (r & 2)
                p[1] = 0xFF;
            if ((r & 6) == 6)
                p[2] = 0xFF;
        }
    }
}

// A surface of the same size, format and flags with the same bytes.
Surface clone(SDL_Surface* s)
{
    const SDL_PixelFormat* f = s->format;
    Surface c(SDL_CreateRGBSurface(SDL_SWSURFACE, s->w, s->h, f->BitsPerPixel, f->Rmask, f->Gmask, f->Bmask,
                                   f->Amask));
    if (f->palette != nullptr)
        SDL_SetColors(c.get(), f->palette->colors, 0, f->palette->ncolors);
    EXPECT_EQ(c->pitch, s->pitch);
    std::memcpy(c->pixels, s->pixels, static_cast<size_t>(s->pitch) * static_cast<size_t>(s->h));
    // The flags that the passes see; the copy owns its pixels, whoever owns s's.
    c->flags = (s->flags & ~SDL_PREALLOC) | (c->flags & SDL_PREALLOC);
    return c;
}

bool same_bytes(SDL_Surface* a, SDL_Surface* b)
{
    return a->pitch == b->pitch
           && std::memcmp(a->pixels, b->pixels, static_cast<size_t>(a->pitch) * static_cast<size_t>(a->h)) == 0;
}

// A 5-6-5 screen whose rows start 2 bytes past a 4-byte boundary, padded as
// SDL pads them, on a buffer of its own (at most 320 x 240 pixels).
Surface screen565_off_word_boundaries(int w, int h)
{
    alignas(4) static Uint8 buffer[2 * 320 * 240 + 2];
    const int pitch = (2 * w + 3) / 4 * 4;
    EXPECT_LE(static_cast<size_t>(pitch) * static_cast<size_t>(h), sizeof buffer - 2);
    return Surface(SDL_CreateRGBSurfaceFrom(buffer + 2, w, h, 16, pitch, 0xF800, 0x07E0, 0x001F, 0));
}

Surface screen555(int w, int h)
{
    return make(w, h, 16, 0x7C00, 0x03E0, 0x001F);
}

Surface paletted(int w, int h)
{
    Surface s = make(w, h, 8, 0, 0, 0);
    SDL_Color colours[256];
    for (int i = 0; i < 256; ++i)
        colours[i] = SDL_Color{static_cast<Uint8>(i), static_cast<Uint8>(i * 5), static_cast<Uint8>(255 - i), 0};
    SDL_SetColors(s.get(), colours, 0, 256);
    return s;
}

// fade_frame against add_to_pixels(screen, 1), add_to_pixels(picture, 2),
// the weight step and blend_surfaces on copies, three frames in a row, over
// the screens and pictures the one pass takes (the program's, odd widths
// with padded rows, rows off word boundaries, one pixel, a larger picture, a
// 5-5-5 screen, weights near the top) and some it leaves to the passes.
TEST(FastFrame, FaderFrameEqualsItsPasses)
{
    struct Case {
        const char* name;
        std::function<Surface()> screen, picture;
        float weight;
        bool one_pass;
    } cases[] = {
        {"program's sizes", [] { return screen565(480, 272); }, [] { return picture_bgr24(480, 272); }, 1.0f, true},
        {"odd width", [] { return screen565(7, 5); }, [] { return picture_bgr24(7, 5); }, 1.0f, true},
        {"rows off word boundaries", [] { return screen565_off_word_boundaries(7, 5); },
         [] { return picture_bgr24(7, 5); }, 1.0f, true},
        {"one pixel", [] { return screen565(1, 1); }, [] { return picture_bgr24(1, 1); }, 1.0f, true},
        {"larger picture", [] { return screen565(7, 5); }, [] { return picture_bgr24(10, 9); }, 1.0f, true},
        {"5-5-5 screen", [] { return screen555(33, 4); }, [] { return picture_bgr24(33, 4); }, 1.0f, true},
        {"large weights", [] { return screen565(64, 8); }, [] { return picture_bgr24(64, 8); }, 8388607.0f, true},
        {"smaller picture", [] { return screen565(10, 9); }, [] { return picture_bgr24(7, 5); }, 1.0f, false},
        {"24-bit screen", [] { return picture_bgr24(9, 4); }, [] { return picture_bgr24(9, 4); }, 1.0f, false},
        {"palette screen", [] { return paletted(9, 4); }, [] { return picture_bgr24(9, 4); }, 1.0f, false},
        {"32-bit screen", [] { return make(9, 4, 32, 0xFF0000, 0xFF00, 0xFF); },
         [] { return picture_bgr24(9, 4); }, 1.0f, false},
        {"reversed picture", [] { return screen565(9, 4); },
         [] { return make(9, 4, 24, 0x0000FF, 0x00FF00, 0xFF0000); }, 1.0f, false},
        {"32-bit picture", [] { return screen565(9, 4); },
         [] { return make(9, 4, 32, 0xFF0000, 0x00FF00, 0x0000FF); }, 1.0f, false},
    };
    Uint32 seed = 1;
    for (const Case& c : cases) {
        Surface screen = c.screen();
        Surface picture = c.picture();
        fill_random(screen.get(), ++seed);
        fill_random(picture.get(), ++seed);
        // sdl12-compat makes a 5-5-5 surface 15 bits deep, a depth the passes
        // do not serve: the one pass leaves it to them.
        const bool one_pass = c.one_pass && screen->format->BitsPerPixel == 16;
        EXPECT_EQ(fade_frame_fits_one_pass(screen.get(), picture.get()), one_pass) << c.name;
        float weight = c.weight;
        float plain_weight = c.weight;
        for (int frame = 1; frame <= 3; ++frame) {
            Surface plain_screen = clone(screen.get());
            Surface plain_picture = clone(picture.get());
            add_to_pixels(plain_screen.get(), 1);
            add_to_pixels(plain_picture.get(), 2);
            plain_weight = plain_weight + kFadeWeightStep;
            blend_surfaces(plain_screen.get(), plain_picture.get(), plain_weight);
            fade_frame(screen.get(), picture.get(), &weight);
            EXPECT_EQ(weight, plain_weight) << c.name;
            EXPECT_TRUE(same_bytes(screen.get(), plain_screen.get())) << c.name << ", frame " << frame;
            EXPECT_TRUE(same_bytes(picture.get(), plain_picture.get())) << c.name << ", frame " << frame;
        }
    }
}

// Surfaces the one pass must leave to the passes: one surface as both, and
// either of them needing a lock (the passes' calls then stay as they are).
TEST(FastFrame, FaderFrameLeavesSharedAndLockedSurfacesToThePasses)
{
    Surface screen = screen565(8, 4);
    Surface picture = picture_bgr24(8, 4);
    EXPECT_TRUE(fade_frame_fits_one_pass(screen.get(), picture.get()));
    EXPECT_FALSE(fade_frame_fits_one_pass(picture.get(), picture.get()));
    EXPECT_FALSE(fade_frame_fits_one_pass(nullptr, picture.get()));
    EXPECT_FALSE(fade_frame_fits_one_pass(screen.get(), nullptr));
    for (SDL_Surface* locked : {screen.get(), picture.get()}) {
        locked->flags |= SDL_ASYNCBLIT;
        EXPECT_FALSE(fade_frame_fits_one_pass(screen.get(), picture.get()));
        lock_probe::reset();
        float weight = 1.0f;
        fade_frame(screen.get(), picture.get(), &weight);
        EXPECT_EQ(lock_probe::counts().locks, 2);  // its +n pass and the blend
        EXPECT_EQ(lock_probe::counts().unlocks, 2);
        locked->flags &= ~SDL_ASYNCBLIT;
    }
}

// render_frame against smooth_and_drift, blend_in_image of the picture that
// the same rand() value picks, and present_canvas, three frames in a row
// from a canvas of random bytes everywhere (byte 3 and the unused cells
// too), over the cases the one pass takes and some it leaves to the passes.
class FastDriftFrame : public FastCanvas {
protected:
    void SetUp() override
    {
        FastCanvas::SetUp();
        for (int i = 0; i < kSourceImages; ++i)
            saved_images_[i] = source_images[i];
        saved_flags_[0] = drift_red;
        saved_flags_[1] = drift_green;
        saved_flags_[2] = drift_blue;
        lock_probe::reset();
    }
    void TearDown() override
    {
        for (int i = 0; i < kSourceImages; ++i)
            source_images[i] = saved_images_[i];
        drift_red = saved_flags_[0];
        drift_green = saved_flags_[1];
        drift_blue = saved_flags_[2];
        lock_probe::reset();
        FastCanvas::TearDown();
    }

    static void fill_canvas(Uint32 seed)
    {
        Uint32 state = seed;
        for (auto& column : canvas)
            for (auto& cell : column)
                for (Uint8& byte : cell)
                    byte = static_cast<Uint8>(next_random(&state) >> 24);
    }

    // Runs frames of both forms on target and pictures and compares canvas,
    // target and pictures after each; lock_result is what every lock gives.
    void expect_frames_equal(const char* name, SDL_Surface* target, int lock_result = 0)
    {
        static Uint8 before[kCanvasColumns][kCanvasRows][4];
        static Uint8 plain[kCanvasColumns][kCanvasRows][4];
        for (unsigned frame = 1; frame <= 3; ++frame) {
            std::memcpy(before, canvas, sizeof canvas);
            Surface plain_target = clone(target);
            lock_probe::reset(lock_result);
            std::srand(frame * 7919u);
            const int k = std::rand() % kSourceImages;
            smooth_and_drift();
            blend_in_image(source_images[k]);
            present_canvas(plain_target.get());
            const lock_probe::Counts plain_locks = lock_probe::counts();
            std::memcpy(plain, canvas, sizeof canvas);

            std::memcpy(canvas, before, sizeof canvas);
            lock_probe::reset(lock_result);
            std::srand(frame * 7919u);
            render_frame(target);
            EXPECT_EQ(lock_probe::counts().locks, plain_locks.locks) << name;
            EXPECT_EQ(lock_probe::counts().unlocks, plain_locks.unlocks) << name;
            EXPECT_EQ(std::memcmp(canvas, plain, sizeof canvas), 0) << name << ", frame " << frame;
            EXPECT_TRUE(same_bytes(target, plain_target.get())) << name << ", frame " << frame;
        }
    }

private:
    SDL_Surface* saved_images_[kSourceImages] = {};
    int saved_flags_[3] = {1, 0, 0};
};

TEST_F(FastDriftFrame, RenderFrameEqualsItsPasses)
{
    struct Case {
        const char* name;
        int flags[3];
        float weight;
        int picture_w, picture_h, picture_bits;
        int target_w;
        Uint16 target_green_mask;  // 0x07E0: 5-6-5; 0x03E0: 5-5-5
        bool target_is_screen;
        bool one_pass;
        bool target_off_word_boundaries = false;
    } cases[] = {
        {"red drift", {1, 0, 0}, 1.0f, 320, 240, 24, 320, 0x07E0, true, true},
        {"green drift", {0, 1, 0}, 1.0f, 320, 240, 24, 320, 0x07E0, true, true},
        {"blue drift", {0, 0, 1}, 1.0f, 320, 240, 24, 320, 0x07E0, true, true},
        {"green before blue", {0, 1, 1}, 1.0f, 320, 240, 24, 320, 0x07E0, true, true},
        {"larger pictures", {1, 0, 0}, 1.0f, 333, 250, 24, 320, 0x07E0, true, true},
        {"screen rows off word boundaries", {1, 0, 0}, 1.0f, 320, 240, 24, 320, 0x07E0, true, true, true},
        {"no screen yet", {1, 0, 0}, 1.0f, 320, 240, 24, 320, 0x07E0, false, true},
        {"no drift flag", {0, 2, 0}, 1.0f, 320, 240, 24, 320, 0x07E0, true, false},
        {"weight 2", {1, 0, 0}, 2.0f, 320, 240, 24, 320, 0x07E0, true, false},
        {"smaller pictures", {1, 0, 0}, 1.0f, 300, 240, 24, 320, 0x07E0, true, false},
        {"32-bit pictures", {1, 0, 0}, 1.0f, 320, 240, 32, 320, 0x07E0, true, false},
        {"5-5-5 screen", {1, 0, 0}, 1.0f, 320, 240, 24, 320, 0x03E0, true, false},
        {"smaller screen", {1, 0, 0}, 1.0f, 320, 240, 24, 319, 0x07E0, true, false},
    };
    Uint32 seed = 100;
    for (const Case& c : cases) {
        Surface pictures[kSourceImages];
        for (int i = 0; i < kSourceImages; ++i) {
            pictures[i] = make(c.picture_w, c.picture_h, c.picture_bits, 0xFF0000, 0x00FF00, 0x0000FF);
            fill_random(pictures[i].get(), ++seed);
            source_images[i] = pictures[i].get();
        }
        Surface target = c.target_off_word_boundaries    ? screen565_off_word_boundaries(c.target_w, 240)
                         : c.target_green_mask == 0x07E0 ? screen565(c.target_w, 240)
                                                         : screen555(c.target_w, 240);
        fill_random(target.get(), ++seed);
        fill_canvas(++seed);
        drift_red = c.flags[0];
        drift_green = c.flags[1];
        drift_blue = c.flags[2];
        blend_weight = c.weight;
        screen = c.target_is_screen ? target.get() : nullptr;
        EXPECT_EQ(render_frame_fits_one_pass(target.get(), pictures[0].get()), c.one_pass) << c.name;
        expect_frames_equal(c.name, target.get());
    }
}

// A target that needs a lock keeps the one pass, with the present pass's one
// lock and unlock; when its lock fails, the canvas still gets smoothing and
// blend-in and the target nothing. A picture that needs a lock goes to the
// passes.
TEST_F(FastDriftFrame, LockedTargetKeepsItsCallsAndLockedPicturesGoToThePasses)
{
    Surface pictures[kSourceImages];
    for (int i = 0; i < kSourceImages; ++i) {
        pictures[i] = picture_bgr24(320, 240);
        fill_random(pictures[i].get(), 40u + static_cast<Uint32>(i));
        source_images[i] = pictures[i].get();
    }
    Surface target = screen565(320, 240);
    screen = target.get();
    target->flags |= SDL_ASYNCBLIT;
    EXPECT_TRUE(render_frame_fits_one_pass(target.get(), pictures[0].get()));
    for (int lock_result : {0, -1}) {
        fill_random(target.get(), 50u);
        fill_canvas(60u);
        expect_frames_equal(lock_result == 0 ? "locked target" : "failed lock", target.get(), lock_result);
        EXPECT_EQ(lock_probe::counts().locks, 1);
    }
    target->flags &= ~SDL_ASYNCBLIT;
    for (Surface& picture : pictures)
        picture->flags |= SDL_ASYNCBLIT;
    EXPECT_FALSE(render_frame_fits_one_pass(target.get(), pictures[0].get()));
    expect_frames_equal("locked pictures", target.get());
    EXPECT_EQ(lock_probe::counts().locks, 1);
}

} // namespace
