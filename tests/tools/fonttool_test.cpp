#include "fontio.h"

#include "font.h"
#include "text.h"

#include "e2e.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void spit(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

struct ToolRun {
    int status = -1;
    std::string out, err;
};

// Runs fonttool in the folder with the arguments (no quoting needed: tests
// use plain file names).
ToolRun run_tool(const fxtest::TempDir& dir, const std::string& args)
{
    const std::string command = "cd " + dir.path() + " && " + fxtest::shell_command(FONTTOOL_EXE) + " " + args
                                + " >" + dir.path() + "/.out 2>" + dir.path() + "/.err";
    ToolRun r;
    const int status = std::system(command.c_str());
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = slurp(dir.file(".out"));
    r.err = slurp(dir.file(".err"));
    std::filesystem::remove(dir.file(".out"));
    std::filesystem::remove(dir.file(".err"));
    return r;
}

std::vector<std::string> files_in(const fxtest::TempDir& dir)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Cell (column, row) of a glyph given as rows of '#' and '.'.
std::int32_t picture_cell(const std::vector<std::string>& rows, int column, int row)
{
    return rows[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)] == '#' ? 1 : 0;
}

const char kBdf[] = R"(STARTFONT 2.1
COMMENT a small test font
FONT -test-tiny-medium-r-normal--8-80-75-75-c-60-iso10646-1
SIZE 8 75 75
FONTBOUNDINGBOX 6 8 -1 -2
STARTPROPERTIES 2
COPYRIGHT "ENDCHAR STARTCHAR BITMAP"
FONT_ASCENT 6
ENDPROPERTIES
CHARS 5
STARTCHAR A
ENCODING 65
SWIDTH 500 0
DWIDTH 6 0
BBX 4 5 0 0
BITMAP
60
90
F0
90
90
ENDCHAR
STARTCHAR g
ENCODING 103
SWIDTH 500 0
DWIDTH 6 0
BBX 4 6 0 -2
BITMAP
70
90
70
10
10
E0
ENDCHAR
STARTCHAR wide
ENCODING 1
DWIDTH 6 0
BBX 6 8 -1 -2
BITMAP
fc
84
84
84
84
84
84
FC
ENDCHAR
STARTCHAR eacute
ENCODING 233
BBX 1 1 0 0
BITMAP
80
ENDCHAR
STARTCHAR unencoded
ENCODING -1 300
BBX 1 1 0 0
BITMAP
80
ENDCHAR
ENDFONT
)";

// A BDF font lands cell for cell in its bounding box, on the common baseline
// (row 5 of the 8 rows: ascent 6, descent 2); other codes stay blank.
TEST(FontTool, BdfGlyphsLandOnTheBaseline)
{
    MxfFont font;
    std::string error;
    ASSERT_TRUE(bdf_parse(kBdf, "tiny.bdf", BdfPlacement::box, &font, &error)) << error;
    EXPECT_EQ(font.width, 6);
    EXPECT_EQ(font.height, 8);
    EXPECT_EQ(font.fill, 0);
    // The box starts at x -1 and y -2: bitmap x 0 is column 1, y 0 is row 5.
    const std::vector<std::string> expected_a = {
        "......", "..##..", ".#..#.", ".####.", ".#..#.", ".#..#.", "......", "......"};
    const std::vector<std::string> expected_g = {
        "......", "......", "..###.", ".#..#.", "..###.", "....#.", "....#.", ".###.."};
    const std::vector<std::string> expected_wide = {
        "######", "#....#", "#....#", "#....#", "#....#", "#....#", "#....#", "######"};
    for (int n = 0; n < kFontGlyphs; ++n) {
        const std::vector<std::string>* picture = n == 'A' ? &expected_a : n == 'g' ? &expected_g
                                                  : n == 1 ? &expected_wide : nullptr;
        for (int column = 0; column < 6; ++column)
            for (int row = 0; row < 8; ++row)
                ASSERT_EQ(font.cells[mxf_cell_index(font, n, column, row)],
                          picture != nullptr ? picture_cell(*picture, column, row) : 0)
                    << "glyph " << n << " column " << column << " row " << row << "\n"
                    << sheet_text(font);
    }
}

// Unlisted glyphs hold the fill value; picture rows and number rows mix; blank
// lines, comments and carriage returns are allowed.
TEST(FontTool, SheetCellsComeBackCellForCell)
{
    const std::string sheet =
        "; a comment\r\n"
        "mxf-sheet\r\n"
        "width 3\n"
        "height 2\n"
        "fill 7\n"
        "\n"
        "glyph 0 first\n"
        "#.#\n"
        "  ; between rows\n"
        "..#\n"
        "glyph 127\n"
        "-5 2147483647 -2147483648\n"
        "###\n";
    MxfFont font;
    std::string error;
    ASSERT_TRUE(sheet_parse(sheet, "s.sheet", &font, &error)) << error;
    ASSERT_EQ(font.cells.size(), 128u * 3 * 2);
    EXPECT_EQ(font.fill, 7);
    const std::int32_t glyph0[3][2] = {{1, 0}, {0, 0}, {1, 1}};
    const std::int32_t glyph127[3][2] = {{-5, 1}, {2147483647, 1}, {-2147483647 - 1, 1}};
    for (int n = 0; n < 128; ++n)
        for (int column = 0; column < 3; ++column)
            for (int row = 0; row < 2; ++row) {
                const std::int32_t want = n == 0 ? glyph0[column][row] : n == 127 ? glyph127[column][row] : 7;
                ASSERT_EQ(font.cells[mxf_cell_index(font, n, column, row)], want) << n << " " << column << " " << row;
            }
}

struct RoundTripCase {
    const char* name;
    std::int32_t width, height, fill;
};

class RoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

// mxf -> sheet -> mxf gives the same bytes, whatever the cells hold.
TEST_P(RoundTrip, MxfToSheetAndBackIsIdentical)
{
    const RoundTripCase& c = GetParam();
    MxfFont font = mxf_blank(c.width, c.height, c.fill);
    unsigned seed = 12345;
    for (std::size_t k = 0; k < font.cells.size(); ++k) {
        seed = seed * 1103515245u + 12345u;
        const int glyph = static_cast<int>(k / (font.cells.size() / 128));
        // Some glyphs all fill, some of 0 and 1 only, some of any value.
        if (glyph % 3 == 1)
            font.cells[k] = static_cast<std::int32_t>(seed >> 16) & 1;
        else if (glyph % 3 == 2)
            font.cells[k] = static_cast<std::int32_t>(seed);
    }
    const std::string bytes = mxf_bytes(font);
    MxfFont back;
    std::string error;
    ASSERT_TRUE(mxf_parse(bytes, "a.mxf", &back, nullptr, &error)) << error;
    MxfFont again;
    ASSERT_TRUE(sheet_parse(sheet_text(back), "a.sheet", &again, &error)) << error;
    EXPECT_TRUE(mxf_bytes(again) == bytes);
}

INSTANTIATE_TEST_SUITE_P(Sizes, RoundTrip,
                         ::testing::Values(RoundTripCase{"Small", 5, 3, -3}, RoundTripCase{"Empty", 0, 0, 9},
                                           RoundTripCase{"NoRows", 8, -1, 4}, RoundTripCase{"Widest", 250, 1, 0},
                                           RoundTripCase{"Tallest", 1, 250, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// The same through the executable, and dump prints what font_dump prints of
// the file: one "%d \n" line per cell in file order.
TEST(FontTool, CommandLineRoundTripAndDump)
{
    fxtest::TempDir dir;
    MxfFont font = mxf_blank(2, 3, 5);
    for (std::size_t k = 0; k < font.cells.size(); ++k)
        font.cells[k] = static_cast<std::int32_t>(k % 7) - 2;
    const std::string bytes = mxf_bytes(font);
    spit(dir.file("a.mxf"), bytes);
    ToolRun r = run_tool(dir, "mxf2sheet a.mxf a.sheet");
    ASSERT_EQ(r.status, 0) << r.err;
    r = run_tool(dir, "sheet2mxf a.sheet b.mxf");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(slurp(dir.file("b.mxf")) == bytes);

    r = run_tool(dir, "dump b.mxf");
    EXPECT_EQ(r.status, 0);
    std::string expected;
    for (std::int32_t cell : font.cells)
        expected += std::to_string(cell) + " \n";
    EXPECT_EQ(r.out, expected);
    EXPECT_EQ(r.err, "");
}

struct BadInput {
    const char* name;
    const char* command;    // fonttool arguments; the output is always "out"
    const char* input;      // the input file's name
    const char* content;    // null: the input file does not exist
    const char* message;    // standard error must hold this
};

void PrintTo(const BadInput& c, std::ostream* os)
{
    *os << c.name;
}

class BadInputs : public ::testing::TestWithParam<BadInput> {};

// A clear message naming the file and line, a non-zero status, and no output
// file or temporary file left behind; an older output stays as it was.
TEST_P(BadInputs, FailCleanly)
{
    const BadInput& c = GetParam();
    for (bool old_output : {false, true}) {
        fxtest::TempDir dir;
        if (c.content != nullptr)
            spit(dir.file(c.input), c.content);
        if (old_output)
            spit(dir.file("out"), "old");
        const ToolRun r = run_tool(dir, std::string(c.command) + " " + c.input + " out");
        EXPECT_NE(r.status, 0);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        std::vector<std::string> expected;
        if (c.content != nullptr)
            expected.push_back(c.input);
        if (old_output)
            expected.push_back("out");
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(files_in(dir), expected);
        if (old_output) {
            EXPECT_EQ(slurp(dir.file("out")), "old");
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, BadInputs,
    ::testing::Values(
        BadInput{"SheetSyntax", "sheet2mxf", "in.sheet", "mxf-sheet\nwidth 2\nheight 1\nfill 0\nglyph 65\n#x\n",
                 "fonttool: in.sheet:6: "},
        BadInput{"SheetMissingRows", "sheet2mxf", "in.sheet", "mxf-sheet\nwidth 2\nheight 2\nfill 0\nglyph 65\n##\n",
                 "in.sheet:7: glyph 65 ends after 1 of 2 rows"},
        BadInput{"SheetDuplicateGlyph", "sheet2mxf", "in.sheet", "mxf-sheet\nwidth 1\nheight 1\nfill 0\nglyph 9\n#\nglyph 9\n.\n",
                 "in.sheet:7: glyph 9 was already given at line 5"},
        BadInput{"SheetCodeOutOfRange", "sheet2mxf", "in.sheet", "mxf-sheet\nwidth 1\nheight 1\nfill 0\nglyph 128\n#\n",
                 "in.sheet:5: "},
        BadInput{"SheetGlyphTooWide", "sheet2mxf", "in.sheet", "mxf-sheet\nwidth 251\nheight 1\nfill 0\n",
                 "in.sheet:2: glyph width 251 is outside 0 to 250"},
        BadInput{"SheetGlyphTooHigh", "sheet2mxf", "in.sheet", "mxf-sheet\nwidth 1\nheight 251\nfill 0\n",
                 "in.sheet:3: glyph height 251 is over 250"},
        BadInput{"SheetMissing", "sheet2mxf", "absent.sheet", nullptr, "absent.sheet: cannot open"},
        BadInput{"BdfBadHex", "bdf2mxf", "in.bdf",
                 "STARTFONT 2.1\nFONTBOUNDINGBOX 4 4 0 0\nSTARTCHAR a\nENCODING 97\nBBX 4 2 0 0\nBITMAP\nF0\nzz\nENDCHAR\nENDFONT\n",
                 "in.bdf:8: bitmap row 'zz'"},
        BadInput{"BdfGlyphTooBig", "bdf2mxf", "in.bdf",
                 "STARTFONT 2.1\nFONTBOUNDINGBOX 4 4 0 0\nSTARTCHAR a\nENCODING 97\nBBX 300 2 0 0\nBITMAP\n",
                 "in.bdf:5: glyph 'a' is 300 x 2, over 250"},
        BadInput{"BdfBoxTooBig", "bdf2mxf --placement=box", "in.bdf", "STARTFONT 2.1\nFONTBOUNDINGBOX 8 251 0 0\nENDFONT\n",
                 "in.bdf:2: FONTBOUNDINGBOX 8 x 251"},
        BadInput{"BdfInkOutsideBox", "bdf2mxf --placement=box", "in.bdf",
                 "STARTFONT 2.1\nFONTBOUNDINGBOX 4 4 0 0\nSTARTCHAR a\nENCODING 97\nBBX 1 1 5 0\nBITMAP\n80\nENDCHAR\nENDFONT\n",
                 "in.bdf:3: glyph 'a' has ink outside"},
        // Found by fuzzing: a BBX after the bitmap made the rows read past their end.
        BadInput{"BdfBbxAfterBitmap", "bdf2mxf", "in.bdf",
                 "STARTFONT 2.1\nFONTBOUNDINGBOX 4 4 0 0\nSTARTCHAR a\nENCODING 97\nBBX 1 1 0 0\nBITMAP\n80\n"
                 "BBX 4 4 0 0\nENDCHAR\nENDFONT\n",
                 "in.bdf:8: BBX after BITMAP in glyph 'a'"},
        BadInput{"BdfNoEndChar", "bdf2mxf", "in.bdf",
                 "STARTFONT 2.1\nFONTBOUNDINGBOX 4 4 0 0\nSTARTCHAR a\nENCODING 97\nBBX 1 1 0 0\nBITMAP\n80\n",
                 "in.bdf:3: glyph 'a' has no ENDCHAR"},
        BadInput{"BdfNoInkToDraw", "bdf2mxf", "in.bdf",
                 "STARTFONT 2.1\nFONTBOUNDINGBOX 4 4 0 0\nSTARTCHAR a\nENCODING 97\nBBX 1 1 0 0\nBITMAP\n00\nENDCHAR\n"
                 "STARTCHAR e\nENCODING 233\nBBX 1 1 0 0\nBITMAP\n80\nENDCHAR\nENDFONT\n",
                 "in.bdf: no glyph with a code from 0 to 127 has ink"},
        BadInput{"BdfSpacedCellTooBig", "bdf2mxf", "in.bdf",
                 "STARTFONT 2.1\nFONTBOUNDINGBOX 250 1 0 0\nSTARTCHAR a\nENCODING 97\nBBX 250 1 0 0\nBITMAP\n"
                 "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFC0\nENDCHAR\nENDFONT\n",
                 "in.bdf: spaced for draw_text the glyphs need cells of 252 x 3, over 250"},
        BadInput{"BdfBadAdvance", "bdf2mxf", "in.bdf",
                 "STARTFONT 2.1\nFONTBOUNDINGBOX 4 4 0 0\nSTARTCHAR a\nENCODING 97\nDWIDTH x 0\n",
                 "in.bdf:5: DWIDTH: 'x' is not a number"},
        BadInput{"BdfNotBdf", "bdf2mxf", "in.bdf", "hello\n", "in.bdf:1: not a BDF font"},
        BadInput{"BdfMissing", "bdf2mxf", "absent.bdf", nullptr, "absent.bdf: cannot open"},
        BadInput{"MxfWrongMagic", "mxf2sheet", "in.mxf", "not a font", "in.mxf: not an .mxf font"},
        BadInput{"MxfMissing", "mxf2sheet", "absent.mxf", nullptr, "absent.mxf: cannot open"}),
    [](const auto& info) { return std::string(info.param.name); });

// render draws with draw_text (or draw_text_scaled for --cell) into the BMP.
TEST(FontTool, RenderDrawsLikeDrawText)
{
    fxtest::TempDir dir;
    spit(dir.file("f.sheet"), "mxf-sheet\nwidth 3\nheight 3\nfill 0\nglyph 65\n.#.\n.##\n.#.\n");
    ASSERT_EQ(run_tool(dir, "sheet2mxf f.sheet f.mxf").status, 0);
    BitmapFont* font = font_load(dir.file("f.mxf").c_str());
    ASSERT_NE(font, nullptr);
    struct Case {
        const char* options;
        int cell;  // 0: draw_text
    } cases[] = {{"", 0}, {"--cell 6x6", 6}};
    for (const Case& c : cases) {
        const ToolRun r = run_tool(dir, std::string("render f.mxf p.bmp 'AA\\nA' --size 20x12 --at 2,1 ") + c.options);
        ASSERT_EQ(r.status, 0) << r.err;
        SDL_Surface* got = SDL_LoadBMP(dir.file("p.bmp").c_str());
        ASSERT_NE(got, nullptr);
        SDL_Surface* want = SDL_CreateRGBSurface(SDL_SWSURFACE, 20, 12, 32, 0xFF0000, 0xFF00, 0xFF, 0);
        if (c.cell == 0)
            draw_text(want, font, 2, 1, 1, "AA\nA");
        else
            draw_text_scaled(want, font, 2, 1, c.cell, c.cell, 1, "AA\nA");
        ASSERT_EQ(got->w, 20);
        ASSERT_EQ(got->h, 12);
        const Uint32 background = SDL_MapRGB(got->format, 24, 28, 40);
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 20; ++x) {
                const Uint8* p = static_cast<Uint8*>(got->pixels) + y * got->pitch + x * got->format->BytesPerPixel;
                Uint32 v = 0;
                std::memcpy(&v, p, got->format->BytesPerPixel);
                const bool ink = static_cast<Uint32*>(want->pixels)[y * want->pitch / 4 + x] != 0;
                ASSERT_EQ(v != background, ink) << c.options << " at " << x << "," << y;
            }
        SDL_FreeSurface(want);
        SDL_FreeSurface(got);
    }
    font_free(font);
}

// The default font is a valid sheet for printable ASCII: codes 32 to 126 only,
// every glyph with blank columns 0 and 1 and blank rows 0 and 1, ink starting
// in column 2.
TEST(FontTool, DefaultFontKeepsItsDrawingRules)
{
    std::string text, error;
    ASSERT_TRUE(read_whole_file(DEFAULT_FONT_SHEET, &text, &error)) << error;
    MxfFont font;
    ASSERT_TRUE(sheet_parse(text, "default.sheet", &font, &error)) << error;
    for (int n = 0; n < kFontGlyphs; ++n) {
        bool any_ink = false;
        bool ink_in_column_2 = false;
        for (int column = 0; column < font.width; ++column)
            for (int row = 0; row < font.height; ++row) {
                const std::int32_t v = font.cells[mxf_cell_index(font, n, column, row)];
                ASSERT_TRUE(v == 0 || v == 1);
                if (v == 0)
                    continue;
                any_ink = true;
                ink_in_column_2 |= column == 2;
                EXPECT_GE(column, 2) << n;
                EXPECT_GE(row, 2) << n;
            }
        EXPECT_EQ(any_ink, n > 32 && n < 127) << n;
        EXPECT_EQ(ink_in_column_2, any_ink) << n;
    }

    // The build's font.mxf is that sheet, and driftfx's messages each fit on
    // one line of its 320-pixel screen.
    std::string bytes;
    ASSERT_TRUE(read_whole_file(DEFAULT_FONT_MXF, &bytes, &error)) << error;
    EXPECT_TRUE(bytes == mxf_bytes(font));
    BitmapFont* loaded = font_load(DEFAULT_FONT_MXF);
    ASSERT_NE(loaded, nullptr);
    for (const char* message : {"Loading...", "Snap Shot Saved."}) {
        SDL_Surface* s = SDL_CreateRGBSurface(SDL_SWSURFACE, 320, 240, 32, 0xFF0000, 0xFF00, 0xFF, 0);
        EXPECT_EQ(draw_text(s, loaded, 1, 1, 1, message), 0);
        int lowest = 0;
        for (int y = 0; y < 240; ++y)
            for (int x = 0; x < 320; ++x)
                if (static_cast<Uint32*>(s->pixels)[y * s->pitch / 4 + x] != 0)
                    lowest = y;
        EXPECT_LE(lowest, 11) << message;
        SDL_FreeSurface(s);
    }
    font_free(loaded);
}

// BDF fonts placed for draw_text, whose pen moves by a glyph's last ink
// column (bdf2mxf's default placement).

struct TestGlyph {
    int code;
    int advance;  // DWIDTH
    int x, y;     // the bitmap's lower left corner from the origin (BBX offsets)
    std::vector<std::string> rows;  // top to bottom, '#' ink
};

struct TestFont {
    int box[4];  // FONTBOUNDINGBOX
    int ascent, descent;
    std::vector<TestGlyph> glyphs;
};

std::string bdf_text(const TestFont& font)
{
    std::ostringstream out;
    out << "STARTFONT 2.1\nFONTBOUNDINGBOX " << font.box[0] << ' ' << font.box[1] << ' ' << font.box[2] << ' '
        << font.box[3] << "\nSTARTPROPERTIES 2\nFONT_ASCENT " << font.ascent << "\nFONT_DESCENT " << font.descent
        << "\nENDPROPERTIES\nCHARS " << font.glyphs.size() << "\n";
    for (const TestGlyph& g : font.glyphs) {
        const std::size_t width = g.rows.empty() ? 0 : g.rows[0].size();
        out << "STARTCHAR c" << g.code << "\nENCODING " << g.code << "\nDWIDTH " << g.advance << " 0\nBBX " << width
            << ' ' << g.rows.size() << ' ' << g.x << ' ' << g.y << "\nBITMAP\n";
        for (const std::string& row : g.rows) {
            for (std::size_t byte = 0; byte < (width + 7) / 8; ++byte) {
                int v = 0;
                for (std::size_t bit = 0; bit < 8; ++bit)
                    if (8 * byte + bit < width && row[8 * byte + bit] == '#')
                        v |= 0x80 >> bit;
                out << "0123456789ABCDEF"[v >> 4] << "0123456789ABCDEF"[v & 15];
            }
            out << "\n";
        }
        out << "ENDCHAR\n";
    }
    out << "ENDFONT\n";
    return out.str();
}

// Like the X11 fonts: every glyph fills the 6 x 8 cell, ink from column 0,
// one blank column on the right (advance 6), and the ink of H and g spans
// the whole line height, so that the font's own lines touch.
TestFont cell_font()
{
    const std::string blank = "......";
    return TestFont{{6, 8, 0, -2}, 6, 2, {
        {'H', 6, 0, -2, {"#...#.", "#...#.", "#####.", "#...#.", "#...#.", "#...#.", blank, blank}},
        {'o', 6, 0, -2, {blank, blank, ".###..", "#...#.", "#...#.", ".###..", blank, blank}},
        {'g', 6, 0, -2, {blank, blank, ".####.", "#...#.", "#...#.", ".####.", "....#.", "####.."}},
        {' ', 6, 0, -2, {blank, blank, blank, blank, blank, blank, blank, blank}},
    }};
}

// Tight bitmaps and proportional advances: right bearing 1 (W: 0, so W
// touches what follows), left bearings 1 (i, m), 0 (n, W) and -1 (j), a
// space of advance 4 like n's; line height 10 over 9 ink rows.
TestFont proportional_font()
{
    return TestFont{{9, 10, -1, -2}, 8, 2, {
        {'i', 3, 1, 0, {"#", "#", "#", "#", "#", "#", "#"}},
        {'m', 9, 1, 0, {"#######", "#..#..#", "#..#..#", "#..#..#", "#..#..#"}},
        {'n', 4, 0, 0, {"###", "#.#", "#.#", "#.#", "#.#"}},
        {'j', 2, -1, -2, {".#", ".#", ".#", ".#", ".#", ".#", ".#", ".#", "#."}},
        {'W', 7, 0, 0, {"#.....#", "#.....#", "#.....#", "#..#..#", "#..#..#", "#.#.#.#", ".#...#."}},
        {' ', 4, 0, 0, {}},
    }};
}

// 56 ink rows in a line height of 60, right bearings 2, a space as wide as o.
TestFont tall_font()
{
    std::vector<std::string> ring(20, "#........#");
    ring.front() = ring.back() = "##########";
    return TestFont{{14, 60, 0, -12}, 48, 12, {
        {'|', 5, 1, -12, std::vector<std::string>(56, "##")},
        {'o', 13, 1, 0, ring},
        {' ', 13, 0, 0, {}},
    }};
}

// What draw_text drew: lines are runs of rows with ink, glyphs runs of
// columns with ink within a line.
struct DrawnText {
    std::vector<int> line_tops;
    std::vector<std::vector<int>> gaps;  // blank columns between glyphs, per line
};

DrawnText measure(SDL_Surface* s)
{
    auto ink = [s](int x, int y) { return static_cast<Uint32*>(s->pixels)[y * s->pitch / 4 + x] != 0; };
    DrawnText drawn;
    for (int y = 0; y < s->h;) {
        auto row_has_ink = [&](int row) {
            for (int x = 0; x < s->w; ++x)
                if (ink(x, row))
                    return true;
            return false;
        };
        if (!row_has_ink(y)) {
            ++y;
            continue;
        }
        const int top = y;
        while (y < s->h && row_has_ink(y))
            ++y;
        std::vector<int> gaps;
        int last_ink = -1;
        for (int x = 0; x < s->w; ++x) {
            bool column_ink = false;
            for (int row = top; row < y && !column_ink; ++row)
                column_ink = ink(x, row);
            if (!column_ink)
                continue;
            if (last_ink >= 0 && x > last_ink + 1)
                gaps.push_back(x - last_ink - 1);
            last_ink = x;
        }
        drawn.line_tops.push_back(top);
        drawn.gaps.push_back(gaps);
    }
    return drawn;
}

std::uint64_t fnv1a(const std::string& bytes)
{
    std::uint64_t h = 14695981039346656037ull;
    for (unsigned char c : bytes)
        h = (h ^ c) * 1099511628211ull;
    return h;
}

// Text drawn with the imported font keeps the font's spacing where the
// layout rule allows it, with at least one blank column between glyphs and
// one blank row between lines; --placement=box gives the bytes it always gave.
TEST(FontTool, BdfImportsKeepTheFontsSpacing)
{
    struct Case {
        const char* name;
        TestFont font;
        const char* text;
        std::vector<std::vector<int>> gaps;  // blank columns between glyphs' ink, per line
        int pitch;                           // rows from one line's top ink to the next's
        std::uint64_t box_bytes;             // FNV-1a of the --placement=box output, made
                                             // before the spaced placement existed
    } cases[] = {
        // As in the font: 1 blank column, 1 + 6 across the space. The
        // font's lines touch (8 rows apart); here they lie 9 apart.
        {"cell", cell_font(), "Hog H\nHog", {{1, 1, 7}, {1, 1}}, 9, 8843286195052879676ull},
        // As in the font (its gaps: right bearing + left bearing, + 4 across
        // a space) but W n (0: one blank column kept), n j (the overhang of
        // j, 4, is not kept: 5) and the space after m: a space moves the pen
        // by the last ink column before it, so it is as wide as the glyph
        // before it, 9 after m (10, not 5); after n it is the font's.
        {"proportional", proportional_font(), "min Wn jin m n\njim", {{2, 1, 5, 1, 5, 2, 1, 6, 10}, {2, 2}}, 10,
         8262422636290647249ull},
        // As in the font, lines included: 4 blank rows, 60 apart.
        {"tall", tall_font(), "o|o |\n|o", {{3, 3, 16}, {3}}, 60, 16489506421503730992ull},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fxtest::TempDir dir;
        spit(dir.file("f.bdf"), bdf_text(c.font));
        ToolRun r = run_tool(dir, "bdf2mxf f.bdf f.mxf");
        ASSERT_EQ(r.status, 0) << r.err;
        BitmapFont* font = font_load(dir.file("f.mxf").c_str());
        ASSERT_NE(font, nullptr);
        SDL_Surface* s = SDL_CreateRGBSurface(SDL_SWSURFACE, 200, 200, 32, 0xFF0000, 0xFF00, 0xFF, 0);
        EXPECT_EQ(draw_text(s, font, 1, 1, 1, c.text), 0);
        const DrawnText drawn = measure(s);
        SDL_FreeSurface(s);
        font_free(font);
        EXPECT_EQ(drawn.gaps, c.gaps);
        ASSERT_EQ(drawn.line_tops.size(), 2u) << "lines touch";
        EXPECT_EQ(drawn.line_tops[1] - drawn.line_tops[0], c.pitch);

        r = run_tool(dir, "bdf2mxf --placement=box f.bdf box.mxf");
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(fnv1a(slurp(dir.file("box.mxf"))), c.box_bytes);
    }
}

// Every font of Debian's xfonts-base, converted with pcf2bdf, is taken with
// every glyph's ink in column 2 or later and row 2 or lower, or refused with
// a message naming it; none crashes. Refused fonts are the ones with no ink
// in codes 0 to 127, as their box placement shows. The fonts go through
// fonttool's reader in this process: a fonttool process per font would
// spend most of the time starting up (several times over in the sanitizer
// build).
TEST(FontTool, EveryXfontsBaseFontIsTakenOrRefused)
{
    fxtest::TempDir dir;
    const std::string list = dir.file("fonts.txt");
    if (std::system(("command -v pcf2bdf >/dev/null && dpkg-query -L xfonts-base 2>/dev/null | grep '\\.pcf\\.gz$' >"
                     + list).c_str()) != 0)
        GTEST_SKIP() << "xfonts-base or pcf2bdf is not installed";
    const std::string convert = "cd " + dir.path() + " && while read -r f; do pcf2bdf -o \"$(basename \"$f\" .pcf.gz).bdf\" \"$f\""
                                " || exit 1; done <fonts.txt";
    ASSERT_EQ(std::system(convert.c_str()), 0);

    std::istringstream fonts(slurp(list));
    int count = 0, taken = 0;
    std::vector<std::string> refused;
    for (std::string path; std::getline(fonts, path); ++count) {
        const std::string name = std::filesystem::path(path).filename().string();
        const std::string bdf = name.substr(0, name.size() - 7) + ".bdf";
        const std::string text = slurp(dir.file(bdf));
        MxfFont font;
        std::string error;
        if (!bdf_parse(text, bdf, BdfPlacement::spaced, &font, &error)) {
            EXPECT_EQ(error.rfind(bdf + ": ", 0), 0u) << error;
            MxfFont box;
            ASSERT_TRUE(bdf_parse(text, bdf, BdfPlacement::box, &box, &error)) << error;
            EXPECT_EQ(std::find(box.cells.begin(), box.cells.end(), 1), box.cells.end()) << error;
            refused.push_back(error);
            continue;
        }
        ++taken;
        ASSERT_TRUE(mxf_size_ok(font.width, font.height)) << bdf;
        for (int n = 0; n < kFontGlyphs; ++n)
            for (int column = 0; column < font.width; ++column)
                for (int row = 0; row < font.height; ++row)
                    ASSERT_TRUE(font.cells[mxf_cell_index(font, n, column, row)] == 0 || (column >= 2 && row >= 2))
                        << bdf << " glyph " << n;
    }
    std::printf("xfonts-base: %d fonts, %d taken, %zu refused:\n", count, taken, refused.size());
    for (const std::string& message : refused)
        std::printf("  %s\n", message.c_str());
    EXPECT_GT(taken, 0);
    EXPECT_EQ(taken + static_cast<int>(refused.size()), count);
}

} // namespace
