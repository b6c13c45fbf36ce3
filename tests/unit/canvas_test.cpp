/*
 * Checks the canvas passes (seeding, smoothing with drift, blending in a picture, presenting)
 * against results worked out by hand or by a formula per cell. The passes share globals: canvas,
 * the drift flags, blend_weight, source_images and screen. The Canvas fixture therefore puts these
 * back around a test, and loops that need a fresh start call reset() between rows. Pictures are
 * built from colour functions, which then also supply the expected values. Seeding adds a working
 * directory with BMP files and owns the surfaces loaded from them. Tests that depend on rand()
 * seed it and replay the sequence themselves.
 */
#include "canvas.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "files.h"
#include "lock_probe.h"
#include "surfaces.h"

namespace {

using fxtest::byte_at;
using fxtest::Surface;
using Colour = std::array<Uint8, 3>;
using Pattern = std::function<Colour(int, int)>;

// A 24-bit picture laid out as SDL loads BMP files: blue, green, red.
Surface picture24(int w, int h, const Pattern& colour)
{
    Surface s = fxtest::picture_bgr24(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const Colour c = colour(x, y);
            // The colour function gives red first, so the indexes run backwards: {10, 20, 30} is
            // stored as 30, 20, 10.
            Uint8* p = byte_at(s.get(), x, y);
            p[0] = c[2];
            p[1] = c[1];
            p[2] = c[0];
        }
    return s;
}

// A 32-bit picture of the same kind of colour function, used both as a source and as a target to
// present into.
Surface picture32(int w, int h, const Pattern& colour)
{
    Surface s = fxtest::make_surface(w, h, 32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const Colour c = colour(x, y);
            // Packs the colour as 0x00RRGGBB: {10, 20, 30} becomes 0x0A141E. On a little-endian
            // machine the bytes in memory are then blue, green, red and an unused one, the order
            // in which the tests below read a target back.
            const Uint32 v = static_cast<Uint32>(c[0]) << 16 | c[1] << 8 | c[2];
            // Copied as bytes, so the row needs no particular alignment.
            std::memcpy(byte_at(s.get(), x, y), &v, 4);
        }
    return s;
}

// An 8-bit picture whose palette entry i is palette_colour(i).
Colour palette_colour(int i)
{
    // The casts keep the low byte, so the three components move differently with i: entry 100 is
    // {100, 155, 44}, as 300 - 256 is 44. Swapped channels or an index taken for a colour
    // therefore show up.
    return {static_cast<Uint8>(i), static_cast<Uint8>(255 - i), static_cast<Uint8>(i * 3)};
}

// The index at x, y in both the in-memory 8-bit pictures and the 8-bit files. The mask keeps it
// inside the 256 palette entries: (100, 10) gives 310 & 255 = 54.
int palette_index(int x, int y)
{
    return (x * 3 + y) & 0xFF;
}

// The pixels hold only indexes, so a pass has to go through the palette to arrive at the colours
// of palette_colour.
Surface picture8(int w, int h)
{
    Surface s = fxtest::make_surface(w, h, 8);
    SDL_Color colours[256];
    for (int i = 0; i < 256; ++i) {
        const Colour c = palette_colour(i);
        colours[i] = SDL_Color{c[0], c[1], c[2], 0};
    }
    SDL_SetColors(s.get(), colours, 0, 256);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            *byte_at(s.get(), x, y) = static_cast<Uint8>(palette_index(x, y));
    return s;
}

// Varies each channel by its own rule, so swapped coordinates or channels give a different colour
// in most places. The casts wrap: (100, 50) gives 750, 650 and 86, stored as {238, 138, 86}.
Colour pattern_a(int x, int y)
{
    return {static_cast<Uint8>(x * 7 + y), static_cast<Uint8>(x + y * 11), static_cast<Uint8>(x ^ y)};
}

// The two coordinates are accepted and ignored, which lets a Pattern pass its arguments straight
// on.
Colour uniform(Uint8 r, Uint8 g, Uint8 b, int, int)
{
    return {r, g, b};
}

// The canvas is indexed column first. Its fourth byte is left out here; untouched_cells_changed
// looks after that one.
Colour cell(int x, int y)
{
    return {canvas[x][y][0], canvas[x][y][1], canvas[x][y][2]};
}

// Gives a test a zero canvas and the starting settings. Resetting in TearDown as well keeps
// pointers to a test's local surfaces from staying in screen and source_images for the next test.
class Canvas : public ::testing::Test {
protected:
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }

    // Everything the passes share back at its start-of-program value.
    static void reset()
    {
        std::memset(canvas, 0, sizeof canvas);
        drift_red = 1;
        drift_green = 0;
        drift_blue = 0;
        // At weight 1 a blend onto the zero canvas yields the picture's own colours, which the
        // comparison for all picture kinds relies on.
        blend_weight = 1.0f;
        screen = nullptr;
        // Only forgets the pointers and frees nothing: the surfaces belong to the test's own
        // Surface objects or, in Seeding, have been freed just before.
        for (SDL_Surface*& p : source_images)
            p = nullptr;
        lock_probe::reset();
    }

    // Cells of columns 320 and up, rows 240 and up, and byte 3 everywhere.
    static int untouched_cells_changed()
    {
        // Counts bytes, not cells, and compares with 0. It therefore only makes sense in a test
        // that leaves those bytes at their reset value.
        int changed = 0;
        for (int x = 0; x < kCanvasColumns; ++x)
            for (int y = 0; y < kCanvasRows; ++y)
                for (int ch = 0; ch < 4; ++ch)
                    if ((ch == 3 || x >= kCanvasWidth || y >= kCanvasHeight) && canvas[x][y][ch] != 0)
                        ++changed;
        return changed;
    }
};

// Sets one channel of a 2 x 2 block in the order top left, top right, bottom left, bottom right.
// These are the four cells whose mean smoothing stores in the top left one.
void set_block(int x, int y, int ch, std::array<Uint8, 4> values)
{
    canvas[x][y][ch] = values[0];
    canvas[x + 1][y][ch] = values[1];
    canvas[x][y + 1][ch] = values[2];
    canvas[x + 1][y + 1][ch] = values[3];
}

// The mean is cut down before the drift is added, and the sum wraps within a byte. In the first
// row red is 255 + 1 = 0, green is 0 - 1 = 255, and blue is 7 / 4 = 1, then 1 - 1 = 0. The channel
// whose flag is 1 goes up by one and the other two go down by one.
TEST_F(Canvas, SmoothingTakesTheRoundedDownMeanAndWrapsTheDrift)
{
    struct Case {
        std::array<int, 3> flags;
        std::array<std::array<Uint8, 4>, 3> block;  // red, green, blue
        Colour expected;
    } cases[] = {
        {{1, 0, 0}, {{{255, 255, 255, 255}, {0, 0, 0, 0}, {1, 2, 2, 2}}}, {0, 255, 0}},
        {{0, 0, 1}, {{{255, 255, 255, 255}, {0, 0, 0, 0}, {1, 2, 2, 2}}}, {254, 255, 2}},
        {{0, 1, 0}, {{{3, 3, 3, 2}, {255, 255, 255, 255}, {0, 0, 0, 0}}}, {1, 0, 255}},
    };
    for (const Case& c : cases) {
        reset();
        drift_red = c.flags[0];
        drift_green = c.flags[1];
        drift_blue = c.flags[2];
        for (int ch = 0; ch < 3; ++ch)
            set_block(100, 50, ch, c.block[static_cast<size_t>(ch)]);
        smooth_and_drift();
        EXPECT_EQ(cell(100, 50), c.expected) << c.flags[0] << c.flags[1] << c.flags[2];
    }
}

// The mean of a cell takes in its right and lower neighbours, so the 8 at (5, 5) counts for
// columns 4 and 5 in rows 4 and 5. There green is 8 / 4 = 2, less 1 for the drift, so 1. Elsewhere
// it is 0 - 1 = 255. A mean that read cells already rewritten in the same pass would give other
// values.
TEST_F(Canvas, ASingleGreenEightSpreadsToExactlyFourCells)
{
    canvas[5][5][1] = 8;
    smooth_and_drift();
    for (int x = 0; x < kCanvasWidth; ++x)
        for (int y = 0; y < kCanvasHeight; ++y) {
            Colour expected = {0, 0, 0};  // column 319 and row 239 keep theirs
            // The last column and row have no neighbour to average with and are left as they were,
            // without drift.
            if (x < kCanvasWidth - 1 && y < kCanvasHeight - 1) {
                const bool near = (x == 4 || x == 5) && (y == 4 || y == 5);
                expected = {1, static_cast<Uint8>(near ? 1 : 255), 255};
            }
            ASSERT_EQ(cell(x, y), expected) << x << "," << y;
        }
    EXPECT_EQ(untouched_cells_changed(), 0);
}

// The flags are tried in the order red, green, blue, and only the value 1 counts. {2, 1, 0}
// therefore drifts towards green, and {-1, 2, 3} matches nothing, which leaves the canvas without
// any drift.
TEST_F(Canvas, FirstFlagEqualToOneChoosesTheDrift)
{
    struct Case {
        std::array<int, 3> flags;
        Colour expected;  // cell (0, 0) of a zero canvas
    } cases[] = {
        {{0, 0, 0}, {0, 0, 0}},       {{1, 1, 1}, {1, 255, 255}}, {{0, 1, 1}, {255, 1, 255}},
        {{1, 0, 1}, {1, 255, 255}},   {{0, 0, 1}, {255, 255, 1}}, {{2, 1, 0}, {255, 1, 255}},
        {{-1, 2, 3}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        reset();
        drift_red = c.flags[0];
        drift_green = c.flags[1];
        drift_blue = c.flags[2];
        smooth_and_drift();
        EXPECT_EQ(cell(0, 0), c.expected) << c.flags[0] << c.flags[1] << c.flags[2];
        EXPECT_EQ(cell(200, 100), c.expected) << c.flags[0] << c.flags[1] << c.flags[2];
    }
}

// The new value is old + picture x weight, cut to a whole number of which the low byte is kept:
// 200 + 100 = 300 gives 44. In the last row the sum is about 2.55e12, where neighbouring floats
// lie 2^18 apart, so the low byte is 0.
TEST_F(Canvas, BlendInAddsInSinglePrecisionKeepingTheLowByte)
{
    struct Case {
        Uint8 old;
        Uint8 picture;
        float weight;
        Uint8 expected;
    } cases[] = {
        {200, 100, 1.0f, 44},
        {255, 255, 1.0f, 254},
        {200, 101, 0.5f, 250},     // 250.5
        {10, 100, -1.0f, 0},       // negative sums give 0
        {0, 255, 1e10f, 0},        // far beyond 32 bits: low byte 0
    };
    for (const Case& c : cases) {
        reset();
        blend_weight = c.weight;
        Surface picture = picture24(kCanvasWidth, kCanvasHeight, [&c](int, int) {
            return Colour{c.picture, 0, c.picture};
        });
        // Two opposite corners and two different channels, so the loop has to cover both ends of
        // the canvas. Green is 0 in the picture and must stay 0 whatever the weight.
        canvas[319][239][0] = c.old;
        canvas[0][0][2] = c.old;
        blend_in_image(picture.get());
        EXPECT_EQ(canvas[319][239][0], c.expected) << int(c.old) << " + " << int(c.picture) << " x " << c.weight;
        EXPECT_EQ(canvas[0][0][2], c.expected) << int(c.old) << " + " << int(c.picture) << " x " << c.weight;
        EXPECT_EQ(canvas[0][0][1], 0);
    }
}

// Pictures that are not 24-bit give their colours through their format;
// pictures smaller than the canvas read 0,0,0 outside.
TEST_F(Canvas, PicturesOfEveryKindSampleAndBlendTheirColours)
{
    struct Case {
        const char* name;
        Surface picture;
        Pattern colour;  // of the pixels inside the picture
    };
    // The 32-bit picture is larger than the canvas, so its extra column and row cells must not
    // spill into the untouched part. The two small ones need the bounds check on reading.
    Case cases[] = {
        {"24-bit", picture24(kCanvasWidth, kCanvasHeight, pattern_a), pattern_a},
        {"32-bit", picture32(kCanvasWidth + 5, kCanvasHeight + 1, pattern_a), pattern_a},
        {"8-bit", picture8(kCanvasWidth, kCanvasHeight), [](int x, int y) { return palette_colour(palette_index(x, y)); }},
        {"small 24-bit", picture24(7, 5, pattern_a), pattern_a},
        {"small 8-bit", picture8(3, 9), [](int x, int y) { return palette_colour(palette_index(x, y)); }},
    };
    for (Case& c : cases) {
        reset();
        SDL_Surface* p = c.picture.get();
        auto expected = [&c, p](int x, int y) {
            return x < p->w && y < p->h ? c.colour(x, y) : Colour{0, 0, 0};
        };
        blend_in_image(p);
        int wrong = 0;
        // The && counts a mismatch before it decides on the message, so wrong holds the full
        // number while only the first two are printed.
        for (int x = 0; x < kCanvasWidth; ++x)
            for (int y = 0; y < kCanvasHeight; ++y)
                if (cell(x, y) != expected(x, y) && ++wrong < 3)
                    ADD_FAILURE() << c.name << " blend " << x << "," << y;
        EXPECT_EQ(wrong, 0) << c.name;
        EXPECT_EQ(untouched_cells_changed(), 0) << c.name;

        // (6, 4) is the last pixel of the 7 x 5 picture and (2, 8) the last of the 3 x 9 one.
        // (100, 100) lies outside both, and (319, 239) is the last cell of the canvas.
        const std::pair<int, int> points[] = {{2, 1}, {319, 239}, {6, 4}, {2, 8}, {100, 100}};
        for (const auto& [x, y] : points) {
            const Uint8* s = sample_image_pixel(p, x, y);
            EXPECT_EQ((Colour{s[0], s[1], s[2]}), expected(x, y)) << c.name << " sample " << x << "," << y;
        }
    }
}

// With a lock that fails, a pass must change nothing: not the sample buffer, not the canvas, not
// the target. One lock and one unlock call are expected from each pass even then.
TEST_F(Canvas, FailedLocksLeaveBufferCanvasAndTargetAlone)
{
    Surface picture = picture24(kCanvasWidth, kCanvasHeight, pattern_a);
    Surface target = picture32(kCanvasWidth, kCanvasHeight, [](int, int) { return Colour{9, 9, 9}; });
    screen = target.get();
    // Taken while locking still works, so the buffer holds a known colour, {25, 47, 7}. It is
    // copied into before because a later sample may reuse the same memory.
    const Uint8* s = sample_image_pixel(picture.get(), 3, 4);
    const Colour before = {s[0], s[1], s[2]};
    canvas[3][4][0] = 77;
    // SDL_MUSTLOCK is true for a surface with this flag, which makes the passes call the lock
    // function on plain software surfaces. The flags are taken off again before the surfaces are
    // freed.
    picture->flags |= SDL_ASYNCBLIT;
    target->flags |= SDL_ASYNCBLIT;

    struct Case {
        const char* name;
        std::function<void()> pass;
    } cases[] = {
        {"sample", [&] { s = sample_image_pixel(picture.get(), 10, 10); }},
        {"blend", [&] { blend_in_image(picture.get()); }},
        {"present", [&] { present_canvas(target.get()); }},
    };
    for (const Case& c : cases) {
        lock_probe::reset(-1);
        c.pass();
        EXPECT_EQ(lock_probe::counts().locks, 1) << c.name;
        EXPECT_EQ(lock_probe::counts().unlocks, 1) << c.name;
    }
    // s is by now the pointer returned by the failed sample. Pixel (10, 10) would have given {80,
    // 120, 0}.
    EXPECT_EQ((Colour{s[0], s[1], s[2]}), before);
    EXPECT_EQ(canvas[3][4][0], 77);
    // The picture has red 26 here, so a blend that went ahead would show.
    EXPECT_EQ(canvas[3][5][0], 0);
    Uint32 v;
    std::memcpy(&v, byte_at(target.get(), 3, 4), 4);
    EXPECT_EQ(v, 0x090909u);
    picture->flags &= ~SDL_ASYNCBLIT;
    target->flags &= ~SDL_ASYNCBLIT;
}

TEST_F(Canvas, PresentIsClippedToTargetAndCanvas)
{
    for (int x = 0; x < kCanvasColumns; ++x)
        for (int y = 0; y < kCanvasRows; ++y) {
            // Writes the position into the cell: the low bytes of x and y, then their higher bits
            // together in the third byte. Column 300 of row 10 is {44, 10, 1} while column 44 is
            // {44, 10, 0}, so a wrapped or shifted copy is noticed.
            canvas[x][y][0] = static_cast<Uint8>(x);
            canvas[x][y][1] = static_cast<Uint8>(y);
            canvas[x][y][2] = static_cast<Uint8>(x >> 8 | y >> 8 << 1);
        }
    const Colour marker = {1, 2, 3};
    // Targets smaller and larger than the canvas. Pixels past the canvas must keep the marker, and
    // the last row shows that presenting works without screen being set.
    struct Case {
        int w, h;
        bool screen_set;
    } cases[] = {{10, 5, true}, {320, 240, true}, {500, 300, true}, {481, 10, true}, {20, 20, false}};
    for (const Case& c : cases) {
        Surface target = picture32(c.w, c.h, [&marker](int, int) { return marker; });
        screen = c.screen_set ? target.get() : nullptr;
        present_canvas(target.get());
        int wrong = 0;
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) {
                const Uint8* p = byte_at(target.get(), x, y);
                const Colour got = {p[2], p[1], p[0]};
                const Colour expected = x < kCanvasColumns && y < kCanvasRows ? cell(x, y) : marker;
                if (got != expected && ++wrong < 3)
                    ADD_FAILURE() << c.w << "x" << c.h << " at " << x << "," << y;
            }
        EXPECT_EQ(wrong, 0) << c.w << "x" << c.h;
    }
}

// Two frames over uniform pictures: each frame draws one rand() to pick the
// picture, and a drift change between the frames shows in the second.
TEST_F(Canvas, FramesPickAPictureByRandAndFollowADriftSwitch)
{
    const Colour tint[4] = {{0, 0, 0}, {10, 20, 30}, {100, 0, 7}, {3, 200, 60}};
    Surface pictures[4];
    for (int k = 0; k < 4; ++k) {
        pictures[k] = picture24(kCanvasWidth, kCanvasHeight, [&tint, k](int x, int y) {
            return uniform(tint[k][0], tint[k][1], tint[k][2], x, y);
        });
        source_images[k] = pictures[k].get();
    }
    Surface target = picture32(kCanvasWidth, kCanvasHeight, [](int, int) { return Colour{0, 0, 0}; });
    screen = target.get();

    const unsigned seed = 4242;
    // Draws the two choices in advance, then seeds again so that the frames get the same numbers.
    std::srand(seed);
    const int first = std::rand() % 4;
    const int second = std::rand() % 4;
    std::srand(seed);

    auto add = [](Colour a, Colour b) {
        return Colour{static_cast<Uint8>(a[0] + b[0]), static_cast<Uint8>(a[1] + b[1]), static_cast<Uint8>(a[2] + b[2])};
    };
    render_frame(screen);
    // From a zero canvas the red drift gives {1, 255, 255}, and the blend adds the picture on top.
    // With the second tint that makes {11, 19, 29}, so smoothing comes before blending.
    const Colour after_red = add({1, 255, 255}, tint[first]);
    EXPECT_EQ(cell(100, 100), after_red);
    EXPECT_EQ(cell(319, 100), tint[first]);  // only the blend-in reaches column 319
    EXPECT_EQ(cell(100, 239), tint[first]);  // and row 239

    drift_red = 0;
    drift_blue = 1;
    render_frame(screen);
    // All cells around (100, 100) are equal after the first frame, so the mean changes nothing and
    // only the drift and the second tint are added.
    const Colour after_blue = add(add(after_red, {255, 255, 1}), tint[second]);
    EXPECT_EQ(cell(100, 100), after_blue);
    EXPECT_EQ(cell(319, 239), add(tint[first], tint[second]));
    EXPECT_EQ(untouched_cells_changed(), 0);
    const Uint8* p = byte_at(target.get(), 100, 100);
    EXPECT_EQ((Colour{p[2], p[1], p[0]}), after_blue);
}

// Seeding from files in a folder of the test's own, with the working
// directory moved there for the call.
class Seeding : public Canvas {
protected:
    void SetUp() override
    {
        // Runs first because it sets source_images to null, which lets TearDown free whatever is
        // there even if nothing was loaded.
        Canvas::SetUp();
        ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
        ASSERT_EQ(chdir(folder.path().c_str()), 0);
    }

    void TearDown() override
    {
        for (SDL_Surface*& p : source_images) {
            SDL_FreeSurface(p);
            p = nullptr;
        }
        // Leaves the folder before the TempDir member is destroyed, which happens after TearDown.
        // Later tests also get their old working directory back.
        EXPECT_EQ(chdir(previous), 0);
        Canvas::TearDown();
    }

    // img<i>.bmp: a 24-bit file of the colours, or an 8-bit one of the
    // palette test pattern (picture8).
    static void write_picture(int i, int w, int h, const Pattern& colour)
    {
        fxtest::write_file("img" + std::to_string(i) + ".bmp", fxtest::bmp24(w, h, [&colour](int x, int y) {
                               const Colour c = colour(x, y);
                               return fxtest::Rgb{c[0], c[1], c[2]};
                           }));
    }
    static void write_picture8(int i, int w, int h)
    {
        std::vector<fxtest::Rgb> palette;
        for (int n = 0; n < 256; ++n) {
            const Colour c = palette_colour(n);
            palette.push_back({c[0], c[1], c[2]});
        }
        fxtest::write_file("img" + std::to_string(i) + ".bmp",
                           fxtest::bmp(w, h, 8, [](int x, int y) { return static_cast<std::uint32_t>(palette_index(x, y)); },
                                       palette));
    }

    fxtest::TempDir folder;
    char previous[4096];
};

// The expected canvas is rebuilt by repeating the rand() calls in the order column, row, channel.
// Three channels of one cell can thus come from three pictures, and any other loop order would
// fail.
TEST_F(Seeding, EachChannelComesFromThePictureOfItsOwnRandCall)
{
    // img2 is 8-bit, img3 smaller than the canvas.
    Pattern colours[4] = {
        pattern_a,
        [](int x, int y) { return palette_colour(palette_index(x, y)); },
        [](int x, int y) { return x < 7 && y < 5 ? Colour{static_cast<Uint8>(x + 1), 2, static_cast<Uint8>(y + 3)}
                                                 : Colour{0, 0, 0}; },
        [](int x, int y) { return Colour{static_cast<Uint8>(y), static_cast<Uint8>(x), 250}; },
    };
    write_picture(1, kCanvasWidth, kCanvasHeight, colours[0]);
    write_picture8(2, kCanvasWidth, kCanvasHeight);
    write_picture(3, 7, 5, colours[2]);
    write_picture(4, kCanvasWidth, kCanvasHeight, colours[3]);

    const unsigned seed = 1234567;
    ASSERT_TRUE(load_source_images());
    seed_canvas(seed);
    // File numbers start at 1 and array indexes at 0, so img2.bmp is source_images[1]. These two
    // checks make sure the odd pictures arrived as intended before their colours are compared.
    ASSERT_EQ(source_images[1]->format->BitsPerPixel, 8);
    ASSERT_EQ(source_images[2]->w, 7);

    std::srand(seed);
    int wrong = 0;
    for (int x = 0; x < kCanvasWidth; ++x)
        for (int y = 0; y < kCanvasHeight; ++y)
            for (int ch = 0; ch < 3; ++ch) {
                const int k = std::rand() % 4;
                if (canvas[x][y][ch] != colours[k](x, y)[static_cast<size_t>(ch)] && ++wrong < 3)
                    ADD_FAILURE() << x << "," << y << " channel " << ch;
            }
    EXPECT_EQ(wrong, 0);
    // Exactly three calls a cell: the sequence goes on right after them.
    const int next = std::rand();
    std::srand(seed);
    for (int i = 0; i < kCanvasWidth * kCanvasHeight * 3; ++i)
        std::rand();
    EXPECT_EQ(std::rand(), next);
    EXPECT_EQ(untouched_cells_changed(), 0);
}

// img3.bmp is absent. The other pictures are still loaded, its pointer stays null, and no cell is
// filled.
TEST_F(Seeding, AMissingPictureLeavesTheCanvasUnseeded)
{
    for (int i : {1, 2, 4})
        write_picture(i, kCanvasWidth, kCanvasHeight, pattern_a);
    load_images_and_seed();
    EXPECT_NE(source_images[0], nullptr);
    EXPECT_NE(source_images[1], nullptr);
    EXPECT_EQ(source_images[2], nullptr);
    EXPECT_NE(source_images[3], nullptr);
    EXPECT_EQ(cell(0, 0), (Colour{0, 0, 0}));
    // The telling corner: the pattern is {168, 132, 208} here in all three files, whereas at (0,
    // 0) it is black anyway.
    EXPECT_EQ(cell(319, 239), (Colour{0, 0, 0}));
}

} // namespace
