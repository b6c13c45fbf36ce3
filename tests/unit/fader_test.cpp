/*
 * Checks blend_surfaces and add_to_pixels on surfaces of a few pixels against results worked out
 * by hand. Each test builds its own surfaces, writes raw bytes into them, runs one pass and reads
 * the raw bytes back, so the tests share no state. The blend cases cover truncation, wrapping to 8
 * bits, the target depths and pictures smaller than the target. The add cases cover carries inside
 * a pixel and wrapping at its end.
 */
#include "fader.h"

#include "surfaces.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

using fxtest::byte_at;
using fxtest::make_surface;
using fxtest::Surface;

// Stores the bytes directly in blue, green, red order, without SDL's mapping, so the surface must
// be 24 bits deep and x, y inside it.
void set24(SDL_Surface* s, int x, int y, Uint8 r, Uint8 g, Uint8 b)
{
    Uint8* p = byte_at(s, x, y);
    p[0] = b;
    p[1] = g;
    p[2] = r;
}

// Copies the four bytes out because a cast pointer would break the aliasing rules.
Uint32 read32(SDL_Surface* s, int x, int y)
{
    Uint32 v;
    std::memcpy(&v, byte_at(s, x, y), 4);
    return v;
}

// The weights of the first two frames, summed the way the program sums them.
const float kFrame1 = 1.0f + 0.3f;
// Adding in steps lands just under 1.6, so 100 blends to 159; the literal 1.6f would give 160.
const float kFrame2 = kFrame1 + 0.3f;

struct BlendCase {
    float weight;
    Uint8 picture;
    Uint8 expected;
};

TEST(BlendSurfaces, WorkedValuesOfTheFirstFrames)
{
    const BlendCase cases[] = {
        {kFrame1, 200, 4},    // 260.0
        {kFrame1, 255, 75},   // 331.5
        {kFrame2, 100, 159},  // 159.99998, not 160
        {kFrame1, 0, 0},
    };
    for (const BlendCase& c : cases) {
        Surface target = make_surface(1, 1, 32);
        Surface picture = make_surface(1, 1, 24);
        std::memset(target->pixels, 0x77, 4);  // a 32-bit target gives no S bytes: S is 0
        set24(picture.get(), 0, 0, c.picture, c.picture, c.picture);
        blend_surfaces(target.get(), picture.get(), c.weight);
        const Uint32 e = c.expected;
        // Each channel keeps the low 8 bits of the truncated sum: 331.5 becomes 331, and 331 - 256
        // = 75.
        EXPECT_EQ(read32(target.get(), 0, 0), e << 16 | e << 8 | e) << int(c.picture);
    }
}

TEST(BlendSurfaces, SixteenBitScreenAndChannelsInOrder)
{
    Surface screen = make_surface(2, 1, 16);
    Surface picture = make_surface(2, 1, 24);
    // The old screen bytes must not enter the sum: 200 * 1.3 = 260 has to leave 4, whatever was
    // there before.
    std::memset(screen->pixels, 0xFF, static_cast<size_t>(screen->pitch));
    set24(picture.get(), 0, 0, 200, 0, 255);
    set24(picture.get(), 1, 0, 100, 100, 0);
    blend_surfaces(screen.get(), picture.get(), kFrame1);
    Uint16 v[2];
    std::memcpy(v, screen->pixels, 4);
    EXPECT_EQ(v[0], SDL_MapRGB(screen->format, 4, 0, 75));
    EXPECT_EQ(v[1], SDL_MapRGB(screen->format, 130, 130, 0));
}

TEST(BlendSurfaces, TwentyFourBitTargetAddsItsOwnBytes)
{
    Surface target = make_surface(1, 1, 24);
    Surface picture = make_surface(1, 1, 24);
    // Here the target's own bytes do count: red 10 + 100 = 110, green 20 + 200 = 220, blue 30 + 0
    // = 30.
    set24(target.get(), 0, 0, 10, 20, 30);
    set24(picture.get(), 0, 0, 100, 200, 0);
    blend_surfaces(target.get(), picture.get(), 1.0f);
    const Uint8* p = byte_at(target.get(), 0, 0);
    EXPECT_EQ(p[2], 110);
    EXPECT_EQ(p[1], 220);
    EXPECT_EQ(p[0], 30);
}

TEST(BlendSurfaces, OutsideASmallPictureIsBlack)
{
    Surface target = make_surface(3, 2, 32);
    Surface picture = make_surface(1, 1, 24);
    set24(picture.get(), 0, 0, 50, 60, 70);
    blend_surfaces(target.get(), picture.get(), 1.0f);
    EXPECT_EQ(read32(target.get(), 0, 0), 0x32u << 16 | 0x3Cu << 8 | 0x46u);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            if (x != 0 || y != 0) {
                EXPECT_EQ(read32(target.get(), x, y), 0u) << x << "," << y;
            }
}

TEST(BlendSurfaces, PalettedPictureGivesItsPaletteColours)
{
    Surface target = make_surface(2, 1, 32);
    Surface picture(SDL_CreateRGBSurface(SDL_SWSURFACE, 2, 1, 8, 0, 0, 0, 0));
    SDL_Color colours[2] = {{1, 2, 3, 0}, {40, 50, 60, 0}};
    SDL_SetColors(picture.get(), colours, 0, 2);
    // The indices run against the pixel order, so taking the position for the index would swap the
    // two colours.
    static_cast<Uint8*>(picture->pixels)[0] = 1;
    static_cast<Uint8*>(picture->pixels)[1] = 0;
    blend_surfaces(target.get(), picture.get(), 1.0f);
    EXPECT_EQ(read32(target.get(), 0, 0), 40u << 16 | 50u << 8 | 60u);
    EXPECT_EQ(read32(target.get(), 1, 0), 1u << 16 | 2u << 8 | 3u);
}

TEST(AddToPixels, TwentyFourBitPixelsCarryFromBlueToRed)
{
    Surface picture = make_surface(2, 1, 24);
    Uint8* p = static_cast<Uint8*>(picture->pixels);
    // As little-endian numbers these are 0xFFFFFE and 0x0000FF. Adding 2 wraps the first to 0,
    // with no carry into its neighbour, and makes the second 0x000101.
    const Uint8 start[6] = {0xFE, 0xFF, 0xFF, 0xFF, 0x00, 0x00};
    std::memcpy(p, start, 6);
    add_to_pixels(picture.get(), 2);
    const Uint8 expected[6] = {0x00, 0x00, 0x00, 0x01, 0x01, 0x00};
    EXPECT_EQ(std::memcmp(p, expected, 6), 0);
}

TEST(AddToPixels, SixteenBitPixelsWrap)
{
    Surface screen = make_surface(2, 2, 16);
    Uint16 values[2] = {0xFFFF, 0x1234};
    std::memcpy(screen->pixels, values, 4);
    add_to_pixels(screen.get(), 1);
    std::memcpy(values, screen->pixels, 4);
    // The carry out of 0xFFFF is dropped; spilling over, it would turn the neighbour into 0x1236.
    EXPECT_EQ(values[0], 0x0000);
    EXPECT_EQ(values[1], 0x1235);
}

TEST(AddToPixels, UnservedDepthIsLeftAlone)
{
    // Fifteen-bit pixels also fill two bytes, so this fails if the pass goes by byte size instead
    // of depth.
    Surface s(SDL_CreateRGBSurface(SDL_SWSURFACE, 2, 2, 15, 0x7C00, 0x03E0, 0x001F, 0));
    std::memset(s->pixels, 0x42, static_cast<size_t>(s->pitch) * 2);
    add_to_pixels(s.get(), 1);
    EXPECT_EQ(static_cast<Uint8*>(s->pixels)[0], 0x42);
}

} // namespace
