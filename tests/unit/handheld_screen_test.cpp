// The handheld layer's panel: its setting, where the program's screen lies
// on it, and the scaled, converted copy, against a plain reference built on
// classic SDL 1.2's widening and SDL_MapRGB.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstring>
#include <memory>
#include <random>

#include "screen.h"

namespace {

// An unset or empty setting is valid and gives a zero panel; malformed text gives the same zero
// panel but reports invalid. The cases fix the accepted range: sides from 1 to 4096, depths 15,
// 16, 24 and 32 but not 8, a lowercase x, and no sign or trailing space. The twenty-digit width
// overflows even 64 bits and must be refused, not wrapped.
TEST(HandheldScreen, PanelSettingTakesWhatItNamesElseNothingAndSaysSo)
{
    struct Case {
        const char* text;
        int w, h, depth;
        bool valid;
    } cases[] = {
        {nullptr, 0, 0, 0, true},          {"", 0, 0, 0, true},
        {"320x240x16", 320, 240, 16, true}, {"320x240x24", 320, 240, 24, true},
        {"4096x1x32", 4096, 1, 32, true},   {"640x480x15", 640, 480, 15, true},
        {"320x240x8", 0, 0, 0, false},      {"320x240", 0, 0, 0, false},
        {"0x240x16", 0, 0, 0, false},       {"4097x240x16", 0, 0, 0, false},
        {"320x240x16 ", 0, 0, 0, false},    {"-320x240x16", 0, 0, 0, false},
        {"320X240X16", 0, 0, 0, false},     {"panel", 0, 0, 0, false},
        {"99999999999999999999x1x16", 0, 0, 0, false},
    };
    for (const Case& c : cases) {
        // Starts as the opposite of the expected answer, so a panel_from that leaves the flag
        // unwritten fails the case.
        bool valid = !c.valid;
        const Panel panel = panel_from(c.text, &valid);
        const char* name = c.text ? c.text : "unset";
        EXPECT_EQ(panel.w, c.w) << name;
        EXPECT_EQ(panel.h, c.h) << name;
        EXPECT_EQ(panel.depth, c.depth) << name;
        EXPECT_EQ(valid, c.valid) << name;
    }
}

// A copy is wanted when the mode is larger than the panel on a side or differs in depth. One extra
// row (241 on 240) is enough, and so is 16 bits on a 24-bit panel of the same size. A smaller mode
// of the same depth needs none, and with no known panel the answer is no.
TEST(HandheldScreen, CopyOnlyWhereThePanelCannotShowTheMode)
{
    const Panel unknown;
    const Panel gp2x = {320, 240, 16};
    const Panel caanoo = {320, 240, 24};
    EXPECT_FALSE(needs_copy(unknown, 480, 272, 16));
    EXPECT_FALSE(needs_copy(gp2x, 320, 240, 16));
    EXPECT_FALSE(needs_copy(gp2x, 200, 100, 16));
    EXPECT_TRUE(needs_copy(gp2x, 480, 272, 16));
    EXPECT_TRUE(needs_copy(gp2x, 320, 241, 16));
    EXPECT_TRUE(needs_copy(caanoo, 320, 240, 16));
    EXPECT_TRUE(needs_copy(caanoo, 480, 272, 16));
}

// Larger screens shrink by one factor for both sides, smaller ones keep their size, and fractions
// are dropped. For 480x272 on 320x240 the factor is 2/3, so the height is 272 * 2/3 = 181 and the
// top edge (240 - 181) / 2 = 29. A side that would round to 0 becomes 1, as for 5000x1, while a
// screen with a zero side gives an empty area.
TEST(HandheldScreen, ScreenLiesWholeAndCentredOnThePanel)
{
    struct Case {
        int w, h, panel_w, panel_h;
        PanelArea area;
    } cases[] = {
        {480, 272, 320, 240, {0, 29, 320, 181}},   // fadefx on the GP2X
        {320, 240, 320, 240, {0, 0, 320, 240}},    // driftfx
        {200, 100, 320, 240, {60, 70, 200, 100}},  // smaller: as it is
        {640, 480, 320, 240, {0, 0, 320, 240}},
        {240, 480, 320, 240, {100, 0, 120, 240}},  // taller than wide
        {5000, 1, 320, 240, {0, 119, 320, 1}},     // never below one pixel
        {0, 240, 320, 240, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        const PanelArea area = fit_on_panel(c.w, c.h, c.panel_w, c.panel_h);
        EXPECT_EQ(area.x, c.area.x) << c.w << "x" << c.h;
        EXPECT_EQ(area.y, c.area.y) << c.w << "x" << c.h;
        EXPECT_EQ(area.w, c.area.w) << c.w << "x" << c.h;
        EXPECT_EQ(area.h, c.area.h) << c.w << "x" << c.h;
    }
}

struct SurfaceDeleter {
    void operator()(SDL_Surface* surface) const { SDL_FreeSurface(surface); }
};
using Surface = std::unique_ptr<SDL_Surface, SurfaceDeleter>;

// Masks are given explicitly so that the tests know the channel layout: 5-6-5 for 16 bits, 5-5-5
// for 15, and 8 bits a channel for both 24 and 32. The result is null if SDL cannot create the
// surface.
Surface make_surface(int w, int h, int depth)
{
    Uint32 r = 0xFF0000, g = 0x00FF00, b = 0x0000FF;
    if (depth == 16) {
        r = 0xF800;
        g = 0x07E0;
        b = 0x001F;
    } else if (depth == 15) {
        r = 0x7C00;
        g = 0x03E0;
        b = 0x001F;
    }
    return Surface(SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, depth, r, g, b, 0));
}

// Builds the value from single bytes, lowest address as lowest byte, so one routine serves 2, 3
// and 4 byte pixels. It checks no bounds; x and y must lie on the surface.
Uint32 pixel_at(const SDL_Surface* s, int x, int y)
{
    const Uint8* p = static_cast<const Uint8*>(s->pixels) + y * s->pitch + x * s->format->BytesPerPixel;
    Uint32 v = 0;
    for (int i = s->format->BytesPerPixel - 1; i >= 0; --i)
        v = v << 8 | p[i];
    return v;
}

// The same seed gives the same bytes, so a failure can be repeated. Padding at the end of the rows
// is not filled.
void fill_random(SDL_Surface* s, unsigned seed)
{
    std::mt19937 random(seed);
    for (int y = 0; y < s->h; ++y)
        for (int x = 0; x < s->w * s->format->BytesPerPixel; ++x)
            static_cast<Uint8*>(s->pixels)[y * s->pitch + x] = static_cast<Uint8>(random());
}

// One repeated byte makes the untouched value easy to form for any pixel size; expect_reference
// relies on this exact byte.
void fill_marker(SDL_Surface* s)
{
    std::memset(s->pixels, 0xA5, static_cast<size_t>(s->pitch) * s->h);
}

// A channel of n bits widened to 8 as classic SDL 1.2 (the bundle's SDL)
// does: its bits repeated from the top.
Uint8 classic_widening(Uint32 pixel, Uint32 mask)
{
    // Finds the lowest set bit of the mask and the length of its run. The mask must be nonzero
    // with its bits together, and the run 4 to 8 bits long, or the shifts below go out of range.
    // For 5 bits, 0x10 becomes 0x80 | 0x04 = 0x84, and 0x1F becomes 0xFF.
    int shift = 0, bits = 0;
    while (((mask >> shift) & 1) == 0)
        ++shift;
    while (((mask >> (shift + bits)) & 1) != 0)
        ++bits;
    const Uint32 v = (pixel & mask) >> shift;
    return static_cast<Uint8>(bits == 8 ? v : v << (8 - bits) | v >> (2 * bits - 8));
}

// The plain reference: the screen pixel at the centre of each area pixel,
// in the panel's format; the marker outside the area and outside the part.
void expect_reference(const SDL_Surface* screen, const SDL_Surface* panel, const PanelArea& area, SDL_Rect part)
{
    // Cuts the marker to the panel's pixel size: 2 bytes shift by 16 to 0xA5A5, 3 bytes shift by 8
    // to 0xA5A5A5.
    const Uint32 marker = 0xA5A5A5A5u >> (32 - 8 * panel->format->BytesPerPixel);
    int wrong = 0;
    for (int y = 0; y < panel->h; ++y) {
        for (int x = 0; x < panel->w; ++x) {
            Uint32 expected = marker;
            if (x >= area.x && x < area.x + area.w && y >= area.y && y < area.y + area.h) {
                // Adding 0.5 samples at pixel centres. With 480 columns shown on 320, panel column
                // 0 gives 0.75 and takes screen column 0, while column 1 gives 2.25 and takes
                // column 2.
                const int sx = static_cast<int>((x - area.x + 0.5) * screen->w / area.w);
                const int sy = static_cast<int>((y - area.y + 0.5) * screen->h / area.h);
                // The part is in screen coordinates, so it is tested against the sampled position,
                // not the panel position.
                if (sx >= part.x && sx < part.x + part.w && sy >= part.y && sy < part.y + part.h) {
                    const Uint32 p = pixel_at(screen, sx, sy);
                    const SDL_PixelFormat* f = screen->format;
                    expected = SDL_MapRGB(panel->format, classic_widening(p, f->Rmask),
                                          classic_widening(p, f->Gmask), classic_widening(p, f->Bmask));
                }
            }
            // Every mismatch is counted but only the first five are printed, so a wholly wrong
            // panel does not flood the output.
            if (pixel_at(panel, x, y) != expected && ++wrong <= 5)
                ADD_FAILURE() << "panel pixel " << x << "," << y << " is " << std::hex << pixel_at(panel, x, y)
                              << ", not " << expected;
        }
    }
    EXPECT_EQ(wrong, 0);
}

TEST(HandheldScreen, CopyIsTheNearestScreenPixelInThePanelsFormat)
{
    struct Case {
        int w, h, depth, panel_depth;
    } cases[] = {
        {480, 272, 16, 16}, {480, 272, 16, 24}, {480, 272, 16, 32}, {480, 272, 16, 15},
        {320, 240, 16, 24}, {320, 240, 16, 32}, {200, 100, 16, 24}, {240, 480, 24, 16},
        // Rows that start off the panel's word boundaries, and odd widths.
        {201, 99, 16, 24}, {201, 99, 16, 16}, {203, 99, 16, 16}, {203, 99, 16, 15}, {479, 271, 16, 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << "x" << c.depth << " on 320x240x" << c.panel_depth);
        Surface screen = make_surface(c.w, c.h, c.depth);
        Surface panel = make_surface(320, 240, c.panel_depth);
        ASSERT_TRUE(screen && panel);
        fill_random(screen.get(), static_cast<unsigned>(c.w * 7 + c.panel_depth));
        fill_marker(panel.get());
        PanelCopy copy;
        ASSERT_TRUE(panel_copy_init(&copy, c.w, c.h, 320, 240));
        // The casts are needed because braces do not allow an int variable to narrow to the 16-bit
        // fields of SDL_Rect.
        const SDL_Rect all = {0, 0, static_cast<Uint16>(c.w), static_cast<Uint16>(c.h)};
        // The returned rectangle is in panel coordinates; for the whole screen it must equal the
        // copy's area.
        const SDL_Rect written = show_on_panel(&copy, screen.get(), all, panel.get());
        EXPECT_EQ(written.x, copy.area.x);
        EXPECT_EQ(written.y, copy.area.y);
        EXPECT_EQ(written.w, copy.area.w);
        EXPECT_EQ(written.h, copy.area.h);
        expect_reference(screen.get(), panel.get(), copy.area, all);
        panel_copy_free(&copy);
    }
}

// Equal sizes rule out scaling, so only the colour conversion is tested. Full 5-bit red, 31, must
// become 255 and not the 248 that a bare shift would give.
TEST(HandheldScreen, ColoursKeepTheirFullRangeOnA24BitPanel)
{
    Surface screen = make_surface(1, 4, 16);
    Surface panel = make_surface(1, 4, 24);
    const Uint16 in[4] = {0xFFFF, 0xF800, 0x07E0, 0x0000};
    const Uint32 out[4] = {0xFFFFFF, 0xFF0000, 0x00FF00, 0x000000};
    // Rows are placed by pitch, since a row of one 2-byte pixel may be padded.
    for (int y = 0; y < 4; ++y)
        std::memcpy(static_cast<Uint8*>(screen->pixels) + y * screen->pitch, &in[y], 2);
    PanelCopy copy;
    ASSERT_TRUE(panel_copy_init(&copy, 1, 4, 1, 4));
    show_on_panel(&copy, screen.get(), {0, 0, 1, 4}, panel.get());
    for (int y = 0; y < 4; ++y)
        EXPECT_EQ(pixel_at(panel.get(), 0, y), out[y]) << y;
    panel_copy_free(&copy);
}

TEST(HandheldScreen, OneCopyFollowsThePanelsFormatFromShowToShow)
{
    Surface screen = make_surface(480, 272, 16);
    ASSERT_TRUE(screen);
    fill_random(screen.get(), 5);
    PanelCopy copy;
    ASSERT_TRUE(panel_copy_init(&copy, 480, 272, 320, 240));
    const SDL_Rect all = {0, 0, 480, 272};
    // 15 and 16 bits follow each other because both use 2 bytes and differ only in their masks, so
    // a copy that noticed only the pixel size would fail. Coming back to 24 checks that nothing of
    // the formats between is left over.
    for (int depth : {24, 15, 16, 32, 24}) {
        SCOPED_TRACE(depth);
        Surface panel = make_surface(320, 240, depth);
        ASSERT_TRUE(panel);
        fill_marker(panel.get());
        show_on_panel(&copy, screen.get(), all, panel.get());
        expect_reference(screen.get(), panel.get(), copy.area, all);
    }
    panel_copy_free(&copy);
}

TEST(HandheldScreen, AnUpdatedPartChangesOnlyThePanelPixelsItCovers)
{
    Surface screen = make_surface(480, 272, 16);
    Surface panel = make_surface(320, 240, 24);
    fill_random(screen.get(), 11);
    PanelCopy copy;
    ASSERT_TRUE(panel_copy_init(&copy, 480, 272, 320, 240));
    // The single pixels are the first and last of the screen, both sampled: panel column 319 gives
    // 319.5 * 1.5 = 479.25. The last part runs past the right and bottom edges, and only its
    // overlap with the screen may show.
    const SDL_Rect parts[] = {{100, 50, 51, 11}, {0, 0, 1, 1}, {479, 271, 1, 1}, {470, 260, 100, 100}};
    for (const SDL_Rect& part : parts) {
        SCOPED_TRACE(testing::Message() << part.x << "," << part.y << " " << part.w << "x" << part.h);
        // Marked afresh for each part, or pixels written for the part before would count as wrong.
        fill_marker(panel.get());
        const SDL_Rect written = show_on_panel(&copy, screen.get(), part, panel.get());
        EXPECT_GT(written.w, 0);
        expect_reference(screen.get(), panel.get(), copy.area, part);
    }
    // A part between two sampled columns shows nothing.
    fill_marker(panel.get());
    // Panel columns 0 and 1 take screen columns 0 and 2, so column 1 is never sampled and the
    // returned width is 0.
    EXPECT_EQ(show_on_panel(&copy, screen.get(), {1, 0, 1, 272}, panel.get()).w, 0);
    // An empty part makes the reference expect the marker on every panel pixel.
    expect_reference(screen.get(), panel.get(), copy.area, {0, 0, 0, 0});
    panel_copy_free(&copy);
}

// A copy serves only the sizes given to panel_copy_init. A screen or a panel of another size must
// give an empty rectangle, and the first panel must keep its marker.
TEST(HandheldScreen, SurfacesOfOtherSizesAreLeftAlone)
{
    Surface screen = make_surface(320, 240, 16);
    Surface panel = make_surface(320, 240, 24);
    fill_random(screen.get(), 3);
    fill_marker(panel.get());
    PanelCopy copy;
    ASSERT_TRUE(panel_copy_init(&copy, 480, 272, 320, 240));
    EXPECT_EQ(show_on_panel(&copy, screen.get(), {0, 0, 320, 240}, panel.get()).w, 0);
    Surface small_panel = make_surface(200, 100, 24);
    Surface big_screen = make_surface(480, 272, 16);
    EXPECT_EQ(show_on_panel(&copy, big_screen.get(), {0, 0, 480, 272}, small_panel.get()).w, 0);
    expect_reference(screen.get(), panel.get(), copy.area, {0, 0, 0, 0});
    panel_copy_free(&copy);
}

} // namespace
