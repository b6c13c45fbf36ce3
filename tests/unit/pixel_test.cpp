/*
 * Checks pixel stores and reads against the raw bytes of small surfaces, and the locking around
 * them against the counters of lock_probe. The parameterised test stores a pixel, inspects its
 * bytes and neighbours, then reads it back, once for each way of naming the depth. The other tests
 * cover the channel output, depths that name no size, and locking. The counters are shared by the
 * whole program, so they are reset before each count that matters.
 */
#include "pixel.h"

#include "lock_probe.h"
#include "surfaces.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

using fxtest::make_surface;
using fxtest::Surface;

// The value has four different bytes, so wrong order or truncation shows: at 24 bits 0x12345678 is
// stored as 78 56 34 and reads back as 0x345678.
struct DepthCase {
    int bits;         // surface size in bits
    Uint8 by_bytes;   // the same size named by its byte count
    int bytes;
    Uint32 value;
    Uint32 read_back; // what get_pixel gives after put_pixel(value)
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// DepthCase.
void PrintTo(const DepthCase& c, std::ostream* os)
{
    *os << c.bits << "-bit";
}

class DepthPair : public ::testing::TestWithParam<DepthCase> {};

// Each depth value pair stores the same bytes at the same address and reads
// back the same value.
TEST_P(DepthPair, BytesAndBitsNameTheSameSize)
{
    const DepthCase c = GetParam();
    for (Uint8 depth : {static_cast<Uint8>(c.bits), c.by_bytes}) {
        Surface s = make_surface(5, 3, c.bits);
        ASSERT_TRUE(s);
        Uint8* pixels = lock_pixels(s.get());
        ASSERT_EQ(pixels, s->pixels);
        std::memset(pixels, 0xAA, static_cast<size_t>(s->pitch) * s->h);
        put_pixel(pixels, 3, 2, c.value, depth, s->pitch);
        const Uint8* at = pixels + 2 * s->pitch + 3 * c.bytes;
        // Only the pixel's own bytes change, lowest value byte first.
        for (int i = 0; i < c.bytes; ++i)
            EXPECT_EQ(at[i], static_cast<Uint8>(c.value >> (8 * i))) << "byte " << i << " depth " << int(depth);
        // Column 3 of 5 has a neighbour on both sides, so these bytes belong to the surface and
        // reveal a store that is too wide.
        EXPECT_EQ(at[-1], 0xAA);
        EXPECT_EQ(at[c.bytes], 0xAA);
        Uint8 rgb[3] = {1, 2, 3};
        EXPECT_EQ(get_pixel(s.get(), 3, 2, depth, s->pitch, rgb), c.read_back) << "depth " << int(depth);
        unlock_pixels(s.get());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, DepthPair,
    ::testing::Values(DepthCase{8, 1, 1, 0x12345678u, 0x78u},
                      DepthCase{16, 2, 2, 0x12345678u, 0x5678u},
                      DepthCase{24, 3, 3, 0x12345678u, 0x345678u},
                      DepthCase{32, 4, 4, 0x12345678u, 0x12345678u}),
    [](const auto& info) { return "Bits" + std::to_string(info.param.bits); });

TEST(Pixel, TwentyFourBitReadFollowsTheFormatShifts)
{
    Surface s = make_surface(2, 2, 24);
    // The expected order below holds only with red in the top byte: bytes 10, 20, 30 then give red
    // 30, green 20, blue 10.
    ASSERT_EQ(s->format->Rshift, 16);
    Uint8* row = static_cast<Uint8*>(s->pixels) + s->pitch;
    row[3] = 10;
    row[4] = 20;
    row[5] = 30;
    for (Uint8 depth : {3, 24}) {
        Uint8 rgb[3] = {0, 0, 0};
        EXPECT_EQ(get_pixel(s.get(), 1, 1, depth, s->pitch, rgb), 30u * 65536 + 20u * 256 + 10);
        EXPECT_EQ(rgb[0], 30);
        EXPECT_EQ(rgb[1], 20);
        EXPECT_EQ(rgb[2], 10);
    }
}

TEST(Pixel, TwentyFourBitStoreDropsTheHighByte)
{
    Surface s = make_surface(2, 1, 24);
    put_pixel(static_cast<Uint8*>(s->pixels), 1, 0, 0xAA010203u, 24, s->pitch);
    const Uint8* at = static_cast<Uint8*>(s->pixels) + 3;
    EXPECT_EQ(at[0], 0x03);
    EXPECT_EQ(at[1], 0x02);
    EXPECT_EQ(at[2], 0x01);
    // Pixel 0 lies just before pixel 1, so a 4-byte store here would put 0x55 into the first byte
    // of pixel 1 and the comparison would fail.
    put_pixel(static_cast<Uint8*>(s->pixels), 0, 0, 0x55010203u, 24, s->pitch);
    EXPECT_EQ(std::memcmp(s->pixels, at, 3), 0);
}

TEST(Pixel, OutputBytesAreLeftAloneOffTheTwentyFourBitPath)
{
    for (int bits : {8, 16, 32}) {
        Surface s = make_surface(1, 1, bits);
        // Set bits in the pixel would show in rgb if channels were extracted at these depths.
        std::memset(s->pixels, 0xFF, 4 > s->pitch ? s->pitch : 4);
        Uint8 rgb[3] = {7, 8, 9};
        get_pixel(s.get(), 0, 0, static_cast<Uint8>(bits), s->pitch, rgb);
        EXPECT_EQ(rgb[0], 7) << bits;
        EXPECT_EQ(rgb[1], 8) << bits;
        EXPECT_EQ(rgb[2], 9) << bits;
    }
}

TEST(Pixel, UnknownDepthValuesNameNoSize)
{
    Surface s = make_surface(4, 4, 32);
    std::memset(s->pixels, 0x11, static_cast<size_t>(s->pitch) * s->h);
    // Includes 15, which must not pass for 16, and near misses of the byte and bit counts. Such a
    // depth stores nothing, reads as 0 and leaves rgb alone.
    for (int depth : {0, 5, 7, 9, 12, 15, 17, 25, 31, 33, 64, 255}) {
        put_pixel(static_cast<Uint8*>(s->pixels), 1, 1, 0xFFFFFFFFu, static_cast<Uint8>(depth), s->pitch);
        Uint8 rgb[3] = {4, 5, 6};
        EXPECT_EQ(get_pixel(s.get(), 1, 1, static_cast<Uint8>(depth), s->pitch, rgb), 0u) << depth;
        EXPECT_EQ(rgb[0], 4);
        EXPECT_EQ(rgb[2], 6);
    }
    const Uint8* bytes = static_cast<Uint8*>(s->pixels);
    for (int i = 0; i < s->pitch * s->h; ++i)
        ASSERT_EQ(bytes[i], 0x11) << i;
}

TEST(Pixel, LockingFollowsTheMustLockRule)
{
    Surface plain = make_surface(4, 4, 16);
    lock_probe::reset();
    EXPECT_EQ(lock_pixels(plain.get()), plain->pixels);
    unlock_pixels(plain.get());
    EXPECT_EQ(lock_probe::counts().locks, 0);
    EXPECT_EQ(lock_probe::counts().unlocks, 0);

    struct Case {
        int bits;
        int lock_result;
        // False for 15 bits even though the lock succeeds, and for a failed lock.
        bool gives_pixels;
    } cases[] = {{16, 0, true}, {15, 0, false}, {16, -1, false}};
    for (const Case& c : cases) {
        Surface s = make_surface(4, 4, c.bits);
        // This flag makes SDL_MUSTLOCK true for a software surface, so the lock path is taken.
        s->flags |= SDL_ASYNCBLIT;
        lock_probe::reset(c.lock_result);
        Uint8* pixels = lock_pixels(s.get());
        EXPECT_EQ(pixels, c.gives_pixels ? s->pixels : nullptr) << c.bits << " " << c.lock_result;
        EXPECT_EQ(lock_probe::counts().locks, 1);
        // Called even after lock_pixels gave null; the total must still be one unlock for one
        // lock.
        unlock_pixels(s.get());
        EXPECT_EQ(lock_probe::counts().unlocks, 1);
        s->flags &= ~SDL_ASYNCBLIT;
    }
}

} // namespace
