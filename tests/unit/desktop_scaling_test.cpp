// The desktop layer's window size, fullscreen placement, settings and the
// enlarged copy of the program's screen.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "scaling.h"

namespace {

// Each parser returns its neutral value both for an unset variable and for a bad one; only the
// valid flag tells the two apart, so both are checked.
TEST(Scaling, SettingsTakeWhatTheyNameElseNothingAndSaySo)
{
    // Scales from 1 to 32 are taken. "0" is refused although 0 is also what an unset variable
    // gives, and the long number checks that overflow is not taken for a scale.
    struct ScaleCase {
        const char* text;
        int scale;
        bool valid;
    } scales[] = {
        {nullptr, 0, true}, {"", 0, true},     {"1", 1, true},     {"3", 3, true},  {"32", 32, true},
        {"0", 0, false},    {"33", 0, false},  {"-2", 0, false},   {"2x", 0, false}, {"big", 0, false},
        {"99999999999999999999", 0, false},
    };
    for (const ScaleCase& c : scales) {
        bool valid = !c.valid;
        EXPECT_EQ(scale_from(c.text, &valid), c.scale) << (c.text ? c.text : "unset");
        EXPECT_EQ(valid, c.valid) << (c.text ? c.text : "unset");
    }

    // Only the exact text "1" turns a switch on. "01" has the same numeric value and is still
    // refused, so the text is compared, not the number.
    struct SwitchCase {
        const char* text;
        bool on, valid;
    } switches[] = {
        {nullptr, false, true}, {"", false, true}, {"0", false, true}, {"1", true, true},
        {"yes", false, false},  {"2", false, false}, {"01", false, false},
    };
    for (const SwitchCase& c : switches) {
        bool valid = !c.valid;
        EXPECT_EQ(switch_from(c.text, &valid), c.on) << (c.text ? c.text : "unset");
        EXPECT_EQ(valid, c.valid) << (c.text ? c.text : "unset");
    }

    // Decimal and hexadecimal are both read, with the prefix in either case. 0x1fffffff is the
    // largest id taken, one more is refused, and so are 0, a bare prefix and a trailing blank.
    struct IdCase {
        const char* text;
        unsigned long id;
        bool valid;
    } ids[] = {
        {nullptr, 0, true},       {"", 0, true},          {"0x1a00007", 0x1a00007, true}, {"0X2C", 0x2c, true},
        {"4194311", 4194311, true}, {"0", 0, false},      {"0x", 0, false},               {"-5", 0, false},
        {"12 ", 0, false},        {"window", 0, false},   {"0x20000000", 0, false},       {"0x1fffffff", 0x1fffffff, true},
    };
    for (const IdCase& c : ids) {
        bool valid = !c.valid;
        EXPECT_EQ(window_id_from(c.text, &valid), c.id) << (c.text ? c.text : "unset");
        EXPECT_EQ(valid, c.valid) << (c.text ? c.text : "unset");
    }
}

// Both sides must fit into 80 percent of the display. On 1280 x 800 that leaves 1024 x 640: 320 x
// 3 = 960 would fit, but 240 x 3 = 720 does not, so the factor is 2. The result never drops below
// 1, even without a known display, and never passes kMaxScale.
TEST(Scaling, DefaultIsTheLargestWholeFactorWithin80PercentOfTheDisplay)
{
    struct Case {
        int w, h, display_w, display_h, scale;
    } cases[] = {
        {320, 240, 800, 600, 2},    // 640 x 480 fits 640 x 480 exactly
        {480, 272, 800, 600, 1},
        {320, 240, 1280, 800, 2},   // height decides: 3 x 240 > 640
        {480, 272, 1280, 800, 2},
        {320, 240, 1920, 1080, 3},
        {480, 272, 1920, 1080, 3},
        {320, 240, 3840, 2160, 7},
        {480, 272, 3840, 2160, 6},
        {320, 240, 640, 480, 1},
        {320, 240, 200, 100, 1},    // smaller than the screen: still 1
        {320, 240, 0, 0, 1},        // no display known
        {10, 10, 100000, 100000, kMaxScale},
    };
    for (const Case& c : cases)
        EXPECT_EQ(default_scale(c.w, c.h, c.display_w, c.display_h), c.scale)
            << c.w << "x" << c.h << " on " << c.display_w << "x" << c.display_h;
}

// If the screen fits at least once, the smaller of the two whole factors is used and the rest is
// split evenly: 1280 x 800 holds 320 x 240 three times, leaving (1280 - 960) / 2 = 160 and (800 -
// 720) / 2 = 40. Otherwise it shrinks in proportion: 480 x 272 in 200 x 150 gives a height of 272
// x 200 / 480 = 113 and an offset of 37 / 2 = 18. Halves are cut down, so one spare pixel gives
// offset 0.
TEST(Scaling, FitAreaIsTheLargestWholeFactorCentredOrShrunkToFit)
{
    struct Case {
        int w, h, area_w, area_h;
        Area area;
    } cases[] = {
        {320, 240, 1280, 800, {160, 40, 960, 720}},
        {480, 272, 1280, 800, {160, 128, 960, 544}},
        {480, 272, 1024, 768, {32, 112, 960, 544}},
        {320, 240, 960, 720, {0, 0, 960, 720}},
        {320, 240, 321, 241, {0, 0, 320, 240}},
        {480, 272, 200, 150, {0, 18, 200, 113}},   // the width decides
        {320, 240, 400, 120, {120, 0, 160, 120}},  // the height decides
        {320, 240, 0, 0, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        const Area a = fit_area(c.w, c.h, c.area_w, c.area_h);
        EXPECT_TRUE(a.x == c.area.x && a.y == c.area.y && a.w == c.area.w && a.h == c.area.h)
            << c.w << "x" << c.h << " in " << c.area_w << "x" << c.area_h << ": " << a.w << "x" << a.h << "+" << a.x
            << "+" << a.y;
    }
}

// Lets the unique_ptr below hand surfaces back through SDL instead of delete.
struct SurfaceDeleter {
    void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};
using Surface = std::unique_ptr<SDL_Surface, SurfaceDeleter>;

// Zero masks leave the channel layout to SDL. That is enough where pixels are only compared as raw
// values; make_format is for tests in which the layout matters.
Surface make_surface(int w, int h, int bits)
{
    return Surface(SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, bits, 0, 0, 0, 0));
}

// Copies just the bytes of one pixel into a zeroed value, so on a little-endian machine the unused
// high bytes are 0 and a 24-bit pixel compares equal to a masked constant. It reads through the
// pitch, since rows may be padded.
Uint32 read_raw(const SDL_Surface* s, int x, int y)
{
    const int bytes = s->format->BytesPerPixel;
    Uint32 value = 0;
    std::memcpy(&value, static_cast<const Uint8*>(s->pixels) + y * s->pitch + x * bytes, static_cast<size_t>(bytes));
    return value;
}

// The counterpart of read_raw: stores the low bytes of value on a little-endian machine, and
// leaves the neighbouring pixel alone at 8, 16 and 24 bits.
void write_raw(SDL_Surface* s, int x, int y, Uint32 value)
{
    std::memcpy(static_cast<Uint8*>(s->pixels) + y * s->pitch + x * s->format->BytesPerPixel, &value,
                s->format->BytesPerPixel);
}

// A distinct raw value for every source pixel, within the pixel's bytes.
Uint32 source_value(int x, int y, int bytes)
{
    const Uint32 v = static_cast<Uint32>(x * 7 + y * 131 + 1);
    // Shifting a 32-bit value by 32 is undefined, so four bytes are handled apart. Pixel (3, 2)
    // gives 21 + 262 + 1 = 284, which becomes 28 in an 8-bit surface.
    return bytes == 4 ? v : v & ((1u << (8 * bytes)) - 1);
}

// 0 stands for the whole width or height (not "to the edge"), as in SDL.
TEST(Scaling, AnUpdateCoversWhatSdlUpdatesAndNothingPastTheScreen)
{
    // Has a size but no pixels or format, so the answer can only rest on w and h.
    SDL_Surface screen{};
    screen.w = 320;
    screen.h = 240;
    struct Case {
        Sint32 x, y;
        Uint32 w, h;
        bool updated;
        SDL_Rect part;
    } cases[] = {
        {0, 0, 0, 0, true, {0, 0, 320, 240}},      {0, 20, 0, 10, true, {0, 20, 320, 10}},
        {5, 6, 7, 8, true, {5, 6, 7, 8}},          {0, 0, 320, 240, true, {0, 0, 320, 240}}, {10, 20, 0, 0, false, {}},
        {1, 0, 320, 1, false, {}},                 {0, 1, 1, 240, false, {}},
        {-1, 0, 2, 2, false, {}},                  {0, -1, 2, 2, false, {}},
        {0, 0, 0xFFFFFFFFu, 1, false, {}},         {2147483647, 0, 1, 1, false, {}},
    };
    for (const Case& c : cases) {
        SDL_Rect part = {-7, -7, 7, 7};
        const bool updated = update_rect_part(&screen, c.x, c.y, c.w, c.h, &part);
        EXPECT_EQ(updated, c.updated) << c.x << "," << c.y << " " << c.w << "x" << c.h;
        // The rectangle is compared only when both sides say it was updated; otherwise the line
        // above has already reported the difference.
        if (updated && c.updated) {
            EXPECT_TRUE(part.x == c.part.x && part.y == c.part.y && part.w == c.part.w && part.h == c.part.h)
                << c.x << "," << c.y << " " << c.w << "x" << c.h << " gave " << part.x << "," << part.y << " "
                << part.w << "x" << part.h;
        }
    }
}

// Each target pixel inside the written rectangle holds the source pixel under
// its top-left corner; every other one keeps the fill value.
TEST(Scaling, PartsAreCopiedWithNearestPixelsIntoTheirArea)
{
    constexpr Uint32 kFill = 0xA5A5A5A5;
    // The part is in source pixels, the area and the written rectangle in target pixels. At 3
    // times, part (5, 2) of 4 x 3 lands at (15, 6) with 12 x 9. The part (-3, 8) of 5 x 9 keeps
    // only columns 0 and 1 and rows 8 and 9, which at twice the size is (0, 16) with 4 x 4.
    struct Case {
        const char* name;
        int bits;
        int w, h;            // source
        int target_w, target_h;
        Area area;
        SDL_Rect part;
        SDL_Rect written;    // expected
    } cases[] = {
        {"16-bit, 3 times, whole", 16, 20, 10, 60, 30, {0, 0, 60, 30}, {0, 0, 20, 10}, {0, 0, 60, 30}},
        {"16-bit, 3 times, a part", 16, 20, 10, 60, 30, {0, 0, 60, 30}, {5, 2, 4, 3}, {15, 6, 12, 9}},
        {"16-bit, centred twice", 16, 20, 10, 50, 30, {5, 5, 40, 20}, {0, 0, 20, 10}, {5, 5, 40, 20}},
        {"8-bit, twice", 8, 9, 7, 18, 14, {0, 0, 18, 14}, {0, 0, 9, 7}, {0, 0, 18, 14}},
        {"24-bit, 4 times, last column", 24, 6, 5, 24, 20, {0, 0, 24, 20}, {5, 0, 1, 5}, {20, 0, 4, 20}},
        {"32-bit, native size", 32, 8, 8, 8, 8, {0, 0, 8, 8}, {0, 0, 8, 8}, {0, 0, 8, 8}},
        {"16-bit, shrunk", 16, 20, 10, 10, 5, {0, 0, 10, 5}, {0, 0, 20, 10}, {0, 0, 10, 5}},
        {"16-bit, part clipped to the screen", 16, 20, 10, 40, 20, {0, 0, 40, 20}, {-3, 8, 5, 9}, {0, 16, 4, 4}},
        {"16-bit, part outside", 16, 20, 10, 40, 20, {0, 0, 40, 20}, {25, 0, 5, 5}, {0, 0, 0, 0}},
        {"16-bit, area beyond the target", 16, 20, 10, 30, 15, {0, 0, 40, 20}, {0, 0, 20, 10}, {0, 0, 30, 15}},
    };
    for (const Case& c : cases) {
        Surface source = make_surface(c.w, c.h, c.bits);
        Surface target = make_surface(c.target_w, c.target_h, c.bits);
        ASSERT_TRUE(source && target) << c.name;
        const int bytes = source->format->BytesPerPixel;
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x)
                write_raw(source.get(), x, y, source_value(x, y, bytes));
        // Fills the whole target first, so that a write outside the expected rectangle shows as
        // well as a missing one.
        for (int y = 0; y < c.target_h; ++y)
            for (int x = 0; x < c.target_w; ++x)
                write_raw(target.get(), x, y, kFill);
        Scaler scaler;
        // The scaler is set up for one source size, one pixel width in bytes and one area; the
        // surfaces are passed only when copying.
        scaler_init(&scaler, c.w, c.h, bytes, c.area);
        const SDL_Rect written = scale_part(scaler, source.get(), c.part, target.get());
        EXPECT_TRUE(written.x == c.written.x && written.y == c.written.y && written.w == c.written.w
                    && written.h == c.written.h)
            << c.name << ": " << written.w << "x" << written.h << "+" << written.x << "+" << written.y;
        // The fill as it reads back from a narrower pixel: 0xA5A5 at 16 bits, 0xA5A5A5 at 24.
        const Uint32 fill = bytes == 4 ? kFill : kFill & ((1u << (8 * bytes)) - 1);
        int wrong = 0;
        for (int y = 0; y < c.target_h; ++y)
            for (int x = 0; x < c.target_w; ++x) {
                const bool inside = x >= c.written.x && x < c.written.x + c.written.w && y >= c.written.y
                                    && y < c.written.y + c.written.h;
                // Maps a target pixel back by whole division. With 20 columns shown on 40 from x =
                // 5, target columns 5 and 6 both give source column 0, and 7 gives 1. When
                // shrinking 20 to 10, column 3 gives source column 6 and the odd ones are skipped.
                const Uint32 expected =
                    inside ? source_value((x - c.area.x) * c.w / c.area.w, (y - c.area.y) * c.h / c.area.h, bytes)
                           : fill;
                wrong += read_raw(target.get(), x, y) != expected;
            }
        EXPECT_EQ(wrong, 0) << c.name;
    }
}

// A mismatch is answered with an empty rectangle instead of a copy. Going on would read or write
// pixels with the wrong width, or past the end of a smaller surface.
TEST(Scaling, NothingIsWrittenWhenTheSurfacesAreNotTheScalers)
{
    Surface source = make_surface(8, 8, 16);
    Surface target = make_surface(16, 16, 32);
    Surface small = make_surface(4, 4, 16);
    Scaler scaler;
    scaler_init(&scaler, 8, 8, 2, Area{0, 0, 16, 16});
    const SDL_Rect all = {0, 0, 8, 8};
    EXPECT_EQ(scale_part(scaler, source.get(), all, target.get()).w, 0);  // 4-byte target
    EXPECT_EQ(scale_part(scaler, small.get(), all, small.get()).w, 0);    // a source of another size
    EXPECT_EQ(scale_part(scaler, nullptr, all, source.get()).w, 0);
    // The surfaces do match this scaler, so it is only the empty area that leaves nothing to
    // write, and a division by its zero size has to be avoided.
    Scaler empty;
    scaler_init(&empty, 8, 8, 2, Area{});
    EXPECT_EQ(scale_part(empty, source.get(), all, source.get()).w, 0);
}

// Takes the masks explicitly and gives no alpha, since the conversion depends on where the
// channels lie.
Surface make_format(int w, int h, int bits, Uint32 r, Uint32 g, Uint32 b)
{
    return Surface(SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, bits, r, g, b, 0));
}

// A 32-bit layout without alpha, given by its colour masks.
struct Format32 {
    const char* name;
    Uint32 r, g, b;
};
// The four layouts put the unused byte at the top or the bottom and the colours in either order,
// so a conversion with fixed channel positions would pass for one at most.
constexpr Format32 kFormats32[] = {
    {"XRGB8888", 0xFF0000, 0xFF00, 0xFF},
    {"XBGR8888", 0xFF, 0xFF00, 0xFF0000},
    {"RGBX8888", 0xFF000000, 0xFF0000, 0xFF00},
    {"BGRX8888", 0xFF00, 0xFF0000, 0xFF000000},
};

// Every 16-bit value, converted by the layer, is what the SDL in use makes of
// it when it converts (SDL_BlitSurface; the window test checks the display's
// conversion gives the same).
TEST(Scaling, EverySixteenBitValueConvertsAsTheSdlInUseConvertsIt)
{
    // 256 x 256 pixels are just enough for the 65536 possible values, and pixel (x, y) holds y *
    // 256 + x.
    Surface screen = make_format(256, 256, 16, 0xF800, 0x07E0, 0x001F);
    ASSERT_TRUE(screen);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x)
            write_raw(screen.get(), x, y, static_cast<Uint32>(y * 256 + x));
    for (const Format32& f : kFormats32) {
        Surface by_sdl = make_format(256, 256, 32, f.r, f.g, f.b);
        Surface by_layer = make_format(256, 256, 32, f.r, f.g, f.b);
        ASSERT_TRUE(by_sdl && by_layer) << f.name;
        ASSERT_EQ(SDL_BlitSurface(screen.get(), nullptr, by_sdl.get(), nullptr), 0) << f.name;
        Scaler scaler;
        // Source and area have the same size, so nothing is enlarged and only the conversion is
        // compared.
        scaler_init(&scaler, 256, 256, 2, Area{0, 0, 256, 256});
        ASSERT_TRUE(converts_to(by_layer->format)) << f.name;
        // Uses the widening rule that sdl_widening() reports for the SDL in use; a fixed rule
        // would fail with an SDL that widens the other way.
        ASSERT_TRUE(scaler_convert(&scaler, screen->format, by_layer->format, sdl_widening())) << f.name;
        const SDL_Rect all = {0, 0, 256, 256};
        EXPECT_EQ(scale_part(scaler, screen.get(), all, by_layer.get()).w, 256) << f.name;
        int wrong = 0;
        Uint32 first_wrong = 0;
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x)
                if (read_raw(by_layer.get(), x, y) != read_raw(by_sdl.get(), x, y) && wrong++ == 0)
                    first_wrong = static_cast<Uint32>(y * 256 + x);
        EXPECT_EQ(wrong, 0) << f.name << ", first at 0x" << std::hex << first_wrong;
    }
    // The other rule gives other values: the comparison above can fail.
    Surface by_sdl = make_format(256, 256, 32, 0xFF0000, 0xFF00, 0xFF);
    Surface by_layer = make_format(256, 256, 32, 0xFF0000, 0xFF00, 0xFF);
    ASSERT_EQ(SDL_BlitSurface(screen.get(), nullptr, by_sdl.get(), nullptr), 0);
    Scaler other;
    scaler_init(&other, 256, 256, 2, Area{0, 0, 256, 256});
    // Picks whichever of the two rules is not in use, to prove that the comparison can tell them
    // apart.
    const Widening565 rule = sdl_widening() == Widening565::kShift ? Widening565::kScale : Widening565::kShift;
    ASSERT_TRUE(scaler_convert(&other, screen->format, by_layer->format, rule));
    const SDL_Rect all = {0, 0, 256, 256};
    scale_part(other, screen.get(), all, by_layer.get());
    // Pixel (31, 0) holds the value 31: full blue with no red or green. Widened to eight bits it
    // is 31 x 8 = 248 under one rule and 255 under the other.
    EXPECT_NE(read_raw(by_layer.get(), 31, 0), read_raw(by_sdl.get(), 31, 0));  // blue 31: 248 or 255
}

// converts_to answers for the target alone, scaler_convert for the pair of screen and target. Both
// must refuse the same targets, so a caller can ask the first before setting up the second.
TEST(Scaling, OnlyFiveSixFiveOntoWholeByteChannelsWithoutAlphaIsConverted)
{
    struct Case {
        const char* name;
        int bits;
        Uint32 r, g, b, a;
        bool converts;
    } targets[] = {
        {"XRGB8888", 32, 0xFF0000, 0xFF00, 0xFF, 0, true},
        {"ARGB8888", 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000, false},
        {"24-bit", 24, 0xFF0000, 0xFF00, 0xFF, 0, false},
        {"16-bit", 16, 0xF800, 0x07E0, 0x001F, 0, false},
        {"8-bit", 8, 0, 0, 0, 0, false},
    };
    Surface screen = make_format(4, 4, 16, 0xF800, 0x07E0, 0x001F);
    // The targets differ from the accepted one in a single respect where possible: the second only
    // adds an alpha mask, the third has the same colour masks in three bytes.
    for (const Case& c : targets) {
        Surface target(SDL_CreateRGBSurface(SDL_SWSURFACE, 4, 4, c.bits, c.r, c.g, c.b, c.a));
        ASSERT_TRUE(target) << c.name;
        EXPECT_EQ(converts_to(target->format), c.converts) << c.name;
        Scaler scaler;
        scaler_init(&scaler, 4, 4, 2, Area{0, 0, 4, 4});
        EXPECT_EQ(scaler_convert(&scaler, screen->format, target->format, Widening565::kShift), c.converts) << c.name;
    }
    Surface target = make_format(4, 4, 32, 0xFF0000, 0xFF00, 0xFF);
    // Also 16 bits wide, but with five bits for green and the red mask one place lower. The number
    // of bytes alone would not tell it from a 5-6-5 screen.
    Surface x555 = make_format(4, 4, 16, 0x7C00, 0x03E0, 0x001F);
    Scaler scaler;
    scaler_init(&scaler, 4, 4, 2, Area{0, 0, 4, 4});
    EXPECT_FALSE(scaler_convert(&scaler, x555->format, target->format, Widening565::kShift)) << "5-5-5 screen";
    // A refused conversion must leave no table behind in the scaler.
    EXPECT_TRUE(scaler.conversion.empty());
}

// A 16-bit screen onto a 32-bit target: each target pixel in the written
// rectangle is the converted screen pixel under its top-left corner, every
// other keeps the fill.
TEST(Scaling, ConvertedPartsAreEnlargedWithNearestPixelsIntoTheirArea)
{
    constexpr Uint32 kFill = 0xA5A5A5A5;
    // At 2.5 times, part (3, 1) of 2 x 2 begins at the first target column whose source column is
    // 3: 7 x 8 / 20 is 2, 8 x 8 / 20 is 3. It ends with column 12, as 13 x 8 / 20 is 5. That makes
    // columns 8 to 12, and in the same way rows 3 to 7.
    struct Case {
        const char* name;
        int w, h, target_w, target_h;
        Area area;
        SDL_Rect part;
        SDL_Rect written;
    } cases[] = {
        {"once, whole", 20, 10, 20, 10, {0, 0, 20, 10}, {0, 0, 20, 10}, {0, 0, 20, 10}},
        {"once, a part", 20, 10, 20, 10, {0, 0, 20, 10}, {2, 1, 5, 3}, {2, 1, 5, 3}},
        {"twice, a part", 20, 10, 40, 20, {0, 0, 40, 20}, {2, 1, 5, 3}, {4, 2, 10, 6}},
        {"3 times, whole", 20, 10, 60, 30, {0, 0, 60, 30}, {0, 0, 20, 10}, {0, 0, 60, 30}},
        {"3 times, a part", 20, 10, 60, 30, {0, 0, 60, 30}, {5, 2, 4, 3}, {15, 6, 12, 9}},
        {"twice, centred on a larger target", 20, 10, 50, 30, {5, 5, 40, 20}, {0, 0, 20, 10}, {5, 5, 40, 20}},
        {"9 times, last column and row", 8, 6, 72, 54, {0, 0, 72, 54}, {7, 5, 1, 1}, {63, 45, 9, 9}},
        {"4 times, a part", 10, 6, 40, 24, {0, 0, 40, 24}, {2, 1, 3, 2}, {8, 4, 12, 8}},
        {"6 times, a part ending before the last column", 8, 4, 48, 24, {0, 0, 48, 24}, {1, 1, 5, 2}, {6, 6, 30, 12}},
        {"2.5 times (not whole)", 8, 4, 20, 10, {0, 0, 20, 10}, {0, 0, 8, 4}, {0, 0, 20, 10}},
        {"2.5 times, a part", 8, 4, 20, 10, {0, 0, 20, 10}, {3, 1, 2, 2}, {8, 3, 5, 5}},
        {"shrunk", 20, 10, 10, 5, {0, 0, 10, 5}, {0, 0, 20, 10}, {0, 0, 10, 5}},
        {"part clipped to the screen", 20, 10, 40, 20, {0, 0, 40, 20}, {-3, 8, 5, 9}, {0, 16, 4, 4}},
        {"part outside", 20, 10, 40, 20, {0, 0, 40, 20}, {25, 0, 5, 5}, {0, 0, 0, 0}},
        {"area beyond the target", 20, 10, 30, 15, {0, 0, 40, 20}, {0, 0, 20, 10}, {0, 0, 30, 15}},
    };
    for (const Case& c : cases) {
        Surface source = make_format(c.w, c.h, 16, 0xF800, 0x07E0, 0x001F);
        Surface target = make_format(c.target_w, c.target_h, 32, 0xFF0000, 0xFF00, 0xFF);
        // A surface of a single pixel, in which SDL converts the expected colour of one target
        // pixel at a time.
        Surface pixel_by_sdl = make_format(1, 1, 32, 0xFF0000, 0xFF00, 0xFF);
        ASSERT_TRUE(source && target && pixel_by_sdl) << c.name;
        // Spreads the values over all 16 bits, so that red, green and blue differ between
        // neighbours. Pixel (1, 0) is 2118, or 0x0846: red 1, green 2, blue 6.
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x)
                write_raw(source.get(), x, y, static_cast<Uint32>(x * 2111 + y * 40503 + 7) & 0xFFFF);
        for (int y = 0; y < c.target_h; ++y)
            for (int x = 0; x < c.target_w; ++x)
                write_raw(target.get(), x, y, kFill);
        Scaler scaler;
        scaler_init(&scaler, c.w, c.h, 2, c.area);
        // Has to follow scaler_init, as the conversion belongs to the scaler just set up.
        ASSERT_TRUE(scaler_convert(&scaler, source->format, target->format, sdl_widening())) << c.name;
        const SDL_Rect written = scale_part(scaler, source.get(), c.part, target.get());
        EXPECT_TRUE(written.x == c.written.x && written.y == c.written.y && written.w == c.written.w
                    && written.h == c.written.h)
            << c.name << ": " << written.w << "x" << written.h << "+" << written.x << "+" << written.y;
        int wrong = 0;
        for (int y = 0; y < c.target_h; ++y)
            for (int x = 0; x < c.target_w; ++x) {
                const bool inside = x >= c.written.x && x < c.written.x + c.written.w && y >= c.written.y
                                    && y < c.written.y + c.written.h;
                Uint32 expected = kFill;
                if (inside) {
                    // The source pixel under this target pixel's top left corner, found by the
                    // same whole division as in the plain copy.
                    SDL_Rect from = {static_cast<Sint16>((x - c.area.x) * c.w / c.area.w),
                                     static_cast<Sint16>((y - c.area.y) * c.h / c.area.h), 1, 1};
                    SDL_BlitSurface(source.get(), &from, pixel_by_sdl.get(), nullptr);
                    expected = read_raw(pixel_by_sdl.get(), 0, 0);
                }
                // Compares the full four bytes, so the unused byte has to match what SDL writes as
                // well.
                wrong += read_raw(target.get(), x, y) != expected;
            }
        EXPECT_EQ(wrong, 0) << c.name;
    }
}

// What an update changed: the rows of its part that differ from the copy
// kept at the last one.
TEST(Scaling, OnlyTheRowsThatChangedSinceTheyWereLastShownAreNews)
{
    Surface screen = make_format(10, 8, 16, 0xF800, 0x07E0, 0x001F);
    ASSERT_TRUE(screen);
    ShownCopy copy;
    // Spares the casts to the 16-bit fields of SDL_Rect in the table below.
    const auto rect = [](int x, int y, int w, int h) {
        return SDL_Rect{static_cast<Sint16>(x), static_cast<Sint16>(y), static_cast<Uint16>(w),
                        static_cast<Uint16>(h)};
    };
    const auto same = [](SDL_Rect a, SDL_Rect b) { return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h; };
    // The steps build on one another through copy, so their order matters. The pixel changed at
    // (0, 7) lies left of the part starting at column 2 and is not reported; it must stay pending
    // until the later part with rows 6 and 7 brings it up.
    struct Step {
        const char* name;
        int poke_x, poke_y;  // a pixel changed first, -1 for none
        SDL_Rect part, changed;
    } steps[] = {
        {"a part before the whole screen was shown", -1, -1, rect(2, 2, 3, 3), rect(2, 2, 3, 3)},
        {"the whole screen, first time", -1, -1, rect(0, 0, 10, 8), rect(0, 0, 10, 8)},
        {"nothing changed", -1, -1, rect(0, 0, 10, 8), rect(0, 0, 0, 0)},
        {"one pixel", 4, 5, rect(0, 0, 10, 8), rect(0, 5, 10, 1)},
        {"row 1", 9, 1, rect(0, 0, 10, 8), rect(0, 1, 10, 1)},
        {"a change outside the part", 0, 7, rect(2, 0, 8, 8), rect(0, 0, 0, 0)},
        {"then inside a later part", -1, -1, rect(0, 6, 10, 2), rect(0, 7, 10, 1)},
        {"part clipped", 3, 3, rect(-5, 2, 100, 3), rect(0, 3, 10, 1)},
        {"part outside", -1, -1, rect(20, 20, 5, 5), rect(0, 0, 0, 0)},
    };
    // Counts up with each changed pixel. A new surface is zeroed and no value comes twice, so a
    // poke does differ from what was shown before.
    Uint16 value = 1;
    for (const Step& step : steps) {
        if (step.poke_x >= 0)
            write_raw(screen.get(), step.poke_x, step.poke_y, value++);
        const SDL_Rect changed = changed_rows(&copy, screen.get(), step.part);
        // An empty result is recognised by its height alone; where it lies and how wide it is do
        // not matter.
        EXPECT_TRUE(same(changed, step.changed) || (changed.h == 0 && step.changed.h == 0))
            << step.name << ": " << changed.w << "x" << changed.h << "+" << changed.x << "+" << changed.y;
    }
    // Two pixels in rows 1 and 6: rows 1 to 6.
    write_raw(screen.get(), 0, 1, value++);
    write_raw(screen.get(), 0, 6, value++);
    // The answer is one rectangle, so the unchanged rows 2 to 5 between the two pixels are
    // included: start 1, height 6.
    EXPECT_TRUE(same(changed_rows(&copy, screen.get(), rect(0, 0, 10, 8)), rect(0, 1, 10, 6)));
    // Forgotten (w 0): everything is news again.
    copy.w = 0;
    EXPECT_TRUE(same(changed_rows(&copy, screen.get(), rect(0, 0, 10, 8)), rect(0, 0, 10, 8)));
}

// F11 counts with any modifier, while Return and the keypad's Enter need an Alt key, left or
// right. Only the press toggles; if the release did too, one keystroke would switch there and
// back.
TEST(Scaling, F11AndAltEnterPressesSwitchNothingElse)
{
    struct Case {
        Uint8 type;
        SDLKey key;
        int mod;
        bool toggles;
    } cases[] = {
        {SDL_KEYDOWN, SDLK_F11, KMOD_NONE, true},       {SDL_KEYDOWN, SDLK_F11, KMOD_LCTRL, true},
        {SDL_KEYUP, SDLK_F11, KMOD_NONE, false},        {SDL_KEYDOWN, SDLK_RETURN, KMOD_LALT, true},
        {SDL_KEYDOWN, SDLK_KP_ENTER, KMOD_RALT, true},  {SDL_KEYDOWN, SDLK_RETURN, KMOD_NONE, false},
        {SDL_KEYDOWN, SDLK_RETURN, KMOD_LCTRL, false},  {SDL_KEYUP, SDLK_RETURN, KMOD_LALT, false},
        {SDL_KEYDOWN, SDLK_a, KMOD_LALT, false},        {SDL_KEYDOWN, SDLK_F12, KMOD_NONE, false},
    };
    for (const Case& c : cases) {
        SDL_Event event{};
        event.type = c.type;
        event.key.keysym.sym = c.key;
        // The table holds plain ints, and the modifier field is an enum, which C++ does not
        // convert to by itself.
        event.key.keysym.mod = static_cast<SDLMod>(c.mod);
        EXPECT_EQ(is_fullscreen_toggle(event), c.toggles) << SDL_GetKeyName(c.key) << " mod " << c.mod;
    }
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    // Not a key event, so its type has to be looked at before any key field is read from the
    // union.
    EXPECT_FALSE(is_fullscreen_toggle(quit));
}

} // namespace
