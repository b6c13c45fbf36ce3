#include "text.h"

#include "lock_probe.h"
#include "surfaces.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <functional>
#include <memory>
#include <cstdlib>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr Uint32 kInk = 0x00ABCDEF;

// Glyph 'A': ink in columns 1 to 6 and rows 2 to 6 (last ink column 6, line
// height 6), lopsided so that a flipped or turned glyph shows.
const char* const kGlyphA[8] = {
    "........",
    "........",
    ".######.",
    ".#....#.",
    ".######.",
    ".#......",
    ".#......",
    "........",
};

// Glyph 'B' is solid; ' ' stays blank.
struct TestFont {
    BitmapFont* font;
    TestFont()
    {
        font = static_cast<BitmapFont*>(std::malloc(sizeof(BitmapFont)));
        font_create(font, 8, 8, 0);
        for (int i = 0; i < 8; ++i)
            for (int j = 0; j < 8; ++j) {
                font->glyphs['A'][i][j] = kGlyphA[j][i] == '#' ? 1 : 0;
                font->glyphs['B'][i][j] = -3;
            }
    }
    ~TestFont() { font_free(font); }
};

using Pixels = std::set<std::pair<int, int>>;

using fxtest::Surface;

// A 32-bit surface unless bits is 15 (5-5-5).
Surface make_surface(int w, int h, int bits = 32)
{
    return fxtest::make_surface(w, h, bits == 15 ? 15 : 32);
}

// Every pixel that holds the ink colour; any other non-zero value fails.
Pixels inked(SDL_Surface* s)
{
    Pixels p;
    const int step = s->format->BytesPerPixel;
    for (int y = 0; y < s->h; ++y)
        for (int x = 0; x < s->w; ++x) {
            Uint32 v = 0;
            std::memcpy(&v, static_cast<Uint8*>(s->pixels) + y * s->pitch + x * step, step);
            if (v == 0)
                continue;
            EXPECT_EQ(v, kInk) << x << "," << y;
            p.insert({x, y});
        }
    return p;
}

// Glyph 'A' or 'B' with its column 0, row 0 at (x, y), each cell as a
// scale x scale block, kept to the pixels with min_x <= x < w and min_y <= y < h.
void add_glyph(Pixels* p, char ch, int x, int y, int w, int h, int scale = 1, int low = 1)
{
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 8; ++j) {
            if (ch == 'A' && kGlyphA[j][i] != '#')
                continue;
            for (int dx = 0; dx < scale; ++dx)
                for (int dy = 0; dy < scale; ++dy) {
                    const int px = x + i * scale + dx;
                    const int py = y + j * scale + dy;
                    if (px >= low && py >= low && px < w && py < h)
                        p->insert({px, py});
                }
        }
}

struct Placed {
    char ch;
    int x, y;
};

struct TextCase {
    const char* name;
    int w, h;     // surface size
    int x0, y0;
    const char* text;
    std::vector<Placed> glyphs;  // where each drawn glyph must land
    int result;
};

void PrintTo(const TextCase& c, std::ostream* os)
{
    *os << c.name;
}

class DrawText : public ::testing::TestWithParam<TextCase> {};

TEST_P(DrawText, PlacesGlyphsAndGivesResult)
{
    const TextCase& c = GetParam();
    TestFont f;
    Surface s = make_surface(c.w, c.h);
    EXPECT_EQ(draw_text(s.get(), f.font, c.x0, c.y0, kInk, c.text), c.result);
    Pixels expected;
    for (const Placed& g : c.glyphs)
        add_glyph(&expected, g.ch, g.x, g.y, c.w, c.h);
    EXPECT_EQ(inked(s.get()), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, DrawText,
    ::testing::Values(
        // Column 0 and row 0 of the surface are never drawn.
        TextCase{"SolidAt0_0", 20, 20, 0, 0, "B", {{'B', 0, 0}}, 0},
        TextCase{"SolidAt1_1", 20, 20, 1, 1, "B", {{'B', 1, 1}}, 0},
        TextCase{"SolidAt0_1", 20, 20, 0, 1, "B", {{'B', 0, 1}}, 0},
        // The pen moves by the last ink column (6), a blank glyph by the last
        // one met, and codes from 128 on are skipped altogether.
        TextCase{"AA", 40, 20, 3, 1, "AA", {{'A', 3, 1}, {'A', 9, 1}}, 0},
        TextCase{"ASpaceA", 40, 20, 3, 1, "A A", {{'A', 3, 1}, {'A', 15, 1}}, 0},
        TextCase{"HighCodesSkipped", 40, 20, 3, 1, "A\xC8\xFF" "A", {{'A', 3, 1}, {'A', 9, 1}}, 0},
        TextCase{"SpaceFirstDoesNotMove", 40, 20, 3, 1, " A", {{'A', 3, 1}}, 0},
        // Lines lie the largest ink row (6) apart; a leading line feed meets
        // line height 0 and stays on the first line.
        TextCase{"LeadingLineFeed", 40, 20, 3, 1, "\nA", {{'A', 3, 1}}, 0},
        TextCase{"LineFeed", 40, 20, 3, 1, "A\nA", {{'A', 3, 1}, {'A', 3, 7}}, 0},
        // 310 + 6 = 316 and 316 + 6 >= 320: the next glyph wraps to x0.
        TextCase{"WrapAt310", 320, 30, 310, 1, "AA", {{'A', 310, 1}, {'A', 310, 7}}, 0},
        TextCase{"WrapAt315Clipped", 320, 30, 315, 1, "AA", {{'A', 315, 1}, {'A', 315, 7}}, 0},
        TextCase{"WrapAt308", 320, 30, 308, 1, "AA", {{'A', 308, 1}, {'A', 308, 7}}, 0},
        TextCase{"NoWrapAt307", 320, 30, 307, 1, "AA", {{'A', 307, 1}, {'A', 313, 1}}, 0},
        // After one glyph 5 + 6 > 10: that glyph is drawn, clipped, and the
        // rest is not.
        TextCase{"BottomStop", 40, 10, 1, 5, "AA", {{'A', 1, 5}}, 1},
        TextCase{"BottomExactlyFits", 40, 11, 1, 5, "AA", {{'A', 1, 5}, {'A', 7, 5}}, 0},
        // Far off the surface the pen still moves without harm.
        TextCase{"FarOff", 40, 20, INT_MAX - 3, INT_MAX - 3, "AB\nA", {}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// draw_text and draw_text_scaled lock once and unlock once on every path.
TEST(DrawText, UnlocksOnEveryPath)
{
    TestFont f;
    Surface s = make_surface(40, 10);
    s->flags |= SDL_ASYNCBLIT;
    struct Path {
        const char* name;
        std::function<void()> draw;
    } paths[] = {
        {"whole text", [&] { EXPECT_EQ(draw_text(s.get(), f.font, 1, 1, kInk, "A"), 0); }},
        {"bottom stop", [&] { EXPECT_EQ(draw_text(s.get(), f.font, 1, 5, kInk, "AA"), 1); }},
        {"no font", [&] { EXPECT_EQ(draw_text(s.get(), nullptr, 1, 1, kInk, "A"), 0); }},
        {"scaled", [&] { draw_text_scaled(s.get(), f.font, 1, 1, 8, 8, kInk, "A"); }},
        {"scaled no font", [&] { draw_text_scaled(s.get(), nullptr, 1, 1, 8, 8, kInk, "A"); }},
    };
    for (const Path& p : paths) {
        for (int lock_result : {0, -1}) {
            lock_probe::reset(lock_result);
            p.draw();
            EXPECT_EQ(lock_probe::counts().locks, 1) << p.name;
            EXPECT_EQ(lock_probe::counts().unlocks, 1) << p.name;
        }
    }
    s->flags &= ~SDL_ASYNCBLIT;
}

// With no pixel pointer (a 15-bit surface) nothing is written, but the pen
// still moves: the wrap at 310 drops to the second line, where the bottom
// test stops (7 + 6 > 12), exactly as on a surface that takes pixels.
TEST(DrawText, PenMovesWhenLockGivesNull)
{
    TestFont f;
    for (int bits : {32, 15}) {
        Surface s = make_surface(320, 12, bits);
        EXPECT_EQ(draw_text(s.get(), f.font, 310, 1, kInk, "AAA"), 1) << bits;
        if (bits == 15) {
            const Uint8* bytes = static_cast<Uint8*>(s->pixels);
            for (int i = 0; i < s->pitch * s->h; ++i)
                ASSERT_EQ(bytes[i], 0) << i;
        }
    }
}

// At the glyph size every cell lands on one pixel (row 0 and column 0 too),
// the pen moving by the last ink column + 2; at twice the size every cell is
// a 2 x 2 block and the last ink column is counted in the cell's pixels.
TEST(DrawText, ScaledDrawingAtOneAndTwoTimes)
{
    TestFont f;
    struct Case {
        int scale;
        const char* text;
        std::vector<Placed> glyphs;
    } cases[] = {
        {1, "AB", {{'A', 0, 0}, {'B', 8, 0}}},
        {1, "A A\nA", {{'A', 0, 0}, {'A', 16, 0}, {'A', 0, 6}}},
        {2, "AB", {{'A', 0, 0}, {'B', 15, 0}}},
        {2, "A\nA", {{'A', 0, 0}, {'A', 0, 13}}},
    };
    for (const Case& c : cases) {
        Surface s = make_surface(60, 40);
        draw_text_scaled(s.get(), f.font, 0, 0, 8 * c.scale, 8 * c.scale, kInk, c.text);
        Pixels expected;
        for (const Placed& g : c.glyphs)
            add_glyph(&expected, g.ch, g.x, g.y, 60, 40, c.scale, 0);
        EXPECT_EQ(inked(s.get()), expected) << c.scale << " " << c.text;
    }
}

} // namespace
