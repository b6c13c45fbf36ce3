/*
 * Checks the font conversions at two levels. Some tests hand text or bytes to the parsers in
 * memory and compare the cells or bytes that come back. Others write input files into a fresh
 * TempDir, run fonttool there through run_tool, and compare its exit status, output and files with
 * what they expect. spit and slurp carry files between the test and the program, and
 * mxf_cell_index finds a glyph's cell wherever cells are compared by column and row. The last test
 * examines the build's default font.
 */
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
    // Read as binary so that font files compare byte for byte. A file that is empty or cannot be
    // opened gives an empty string.
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void spit(const std::string& path, const std::string& text)
{
    // The unnamed stream is closed at the end of this statement, so the whole text is in the file
    // before a test starts fonttool on it.
    std::ofstream(path, std::ios::binary) << text;
}

// What one run of fonttool left behind; status stays -1 unless the shell exited normally.
struct ToolRun {
    int status = -1;
    std::string out, err;
};

// Runs fonttool in the folder with the arguments (no quoting needed: tests
// use plain file names).
ToolRun run_tool(const fxtest::TempDir& dir, const std::string& args)
{
    // Both streams go to files in the same folder because std::system hands back nothing but a
    // status. After the cd, plain names in args refer to the test's folder, and if the cd fails
    // fonttool is not started.
    const std::string command = "cd " + dir.path() + " && " + fxtest::shell_command(FONTTOOL_EXE) + " " + args
                                + " >" + dir.path() + "/.out 2>" + dir.path() + "/.err";
    ToolRun r;
    const int status = std::system(command.c_str());
    // std::system returns a packed wait status: an exit with 2 has to be unpacked by WEXITSTATUS
    // before it reads as 2.
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = slurp(dir.file(".out"));
    r.err = slurp(dir.file(".err"));
    // Removed once read, so that a later files_in lists just the test's files and whatever
    // fonttool itself left.
    std::filesystem::remove(dir.file(".out"));
    std::filesystem::remove(dir.file(".err"));
    return r;
}

// The names directly in the folder, hidden ones and subfolders included, without their contents.
// They are sorted because directory_iterator promises no order and the result is compared with a
// sorted list.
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
    // The row picks the string and the column the character in it, the reverse of the argument
    // order, which follows mxf_cell_index.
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
    ASSERT_TRUE(bdf_parse(kBdf, "tiny.bdf", &font, &error)) << error;
    EXPECT_EQ(font.width, 6);
    EXPECT_EQ(font.height, 8);
    EXPECT_EQ(font.fill, 0);
    // The box starts at x -1 and y -2: bitmap x 0 is column 1, y 0 is row 5.
    const std::vector<std::string> expected_a = {
        "......", "..##..", ".#..#.", ".####.", ".#..#.", ".#..#.", "......", "......"};
    // BBX 4 6 0 -2 puts the top bitmap row at y -2 + 6 - 1 = 3, which is row 5 - 3 = 2. Its byte
    // 70 is 0111 in the four leading bits, and with bitmap x 0 in column 1 the ink falls in
    // columns 2 to 4.
    const std::vector<std::string> expected_g = {
        "......", "......", "..###.", ".#..#.", "..###.", "....#.", "....#.", ".###.."};
    // BBX 6 8 -1 -2 starts at the box's own corner, so nothing is shifted. FC is 11111100: six
    // columns of ink and two bits of padding.
    const std::vector<std::string> expected_wide = {
        "######", "#....#", "#....#", "#....#", "#....#", "#....#", "#....#", "######"};
    // Walks all the glyphs, not just the three with pictures, so that ink from eacute or the
    // unencoded glyph landing under another code would show as a cell that is not 0.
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
    // The fill is 7 while a dot means 0, so a blank cell that was drawn can be told from a glyph
    // that was not listed. The number row holds both ends of the 32-bit range.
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
    // Indexed by column first, so it reads as the sheet turned on its side: the rows "#.#" and
    // "..#" make the columns {1, 0}, {0, 0} and {1, 1}.
    const std::int32_t glyph0[3][2] = {{1, 0}, {0, 0}, {1, 1}};
    // The smallest value is written as a subtraction because 2147483648 does not fit an int before
    // the minus sign applies.
    const std::int32_t glyph127[3][2] = {{-5, 1}, {2147483647, 1}, {-2147483647 - 1, 1}};
    for (int n = 0; n < 128; ++n)
        for (int column = 0; column < 3; ++column)
            for (int row = 0; row < 2; ++row) {
                const std::int32_t want = n == 0 ? glyph0[column][row] : n == 127 ? glyph127[column][row] : 7;
                ASSERT_EQ(font.cells[mxf_cell_index(font, n, column, row)], want) << n << " " << column << " " << row;
            }
}

// One font size and fill value; name becomes the end of the test's name, so it must be unique and
// made of letters and digits.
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
    // A fixed start makes the cells the same in every run, so a failure can be repeated.
    unsigned seed = 12345;
    for (std::size_t k = 0; k < font.cells.size(); ++k) {
        // A linear congruential step in unsigned arithmetic, which wraps at 32 bits by definition.
        // Its lowest bit merely alternates, which is why the 0 and 1 cells below take bit 16
        // instead.
        seed = seed * 1103515245u + 12345u;
        // The cells divided by 128 glyphs give the cells of one glyph: at 5 x 3 that is 15, so
        // cells 0 to 14 belong to glyph 0 and cell 15 starts glyph 1. A font without cells never
        // enters the loop, so the divisor is not 0 here.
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
    // The sheet is made from back, not from font, so the result depends on both parsers and both
    // writers.
    ASSERT_TRUE(mxf_parse(bytes, "a.mxf", &back, nullptr, &error)) << error;
    MxfFont again;
    ASSERT_TRUE(sheet_parse(sheet_text(back), "a.sheet", &again, &error)) << error;
    // Comparing the files' bytes covers the size and fill as well as the cells. EXPECT_TRUE keeps
    // a failure from printing two long binary strings.
    EXPECT_TRUE(mxf_bytes(again) == bytes);
}

// Besides an ordinary size these are the edges: no cells at all, a height of -1, and 250, the
// largest width and height that the parsers take.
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
    // The values run from -2 to 4 and repeat after 7 cells, while a 2 x 3 glyph has 6, so cells
    // displaced by a whole glyph would not match. The cast comes before the subtraction because k
    // is unsigned and 0 - 2 would wrap.
    for (std::size_t k = 0; k < font.cells.size(); ++k)
        font.cells[k] = static_cast<std::int32_t>(k % 7) - 2;
    const std::string bytes = mxf_bytes(font);
    spit(dir.file("a.mxf"), bytes);
    ToolRun r = run_tool(dir, "mxf2sheet a.mxf a.sheet");
    // ASSERT rather than EXPECT, since the next command needs the file that this one writes.
    ASSERT_EQ(r.status, 0) << r.err;
    r = run_tool(dir, "sheet2mxf a.sheet b.mxf");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(slurp(dir.file("b.mxf")) == bytes);

    r = run_tool(dir, "dump b.mxf");
    EXPECT_EQ(r.status, 0);
    // A cell of -2 must print as "-2 ", with the space before the line end.
    std::string expected;
    for (std::int32_t cell : font.cells)
        expected += std::to_string(cell) + " \n";
    EXPECT_EQ(r.out, expected);
    EXPECT_EQ(r.err, "");
}

// One faulty or absent input for fonttool and the message it must bring.
struct BadInput {
    const char* name;
    const char* command;    // fonttool arguments; the output is always "out"
    const char* input;      // the input file's name
    const char* content;    // null: the input file does not exist
    const char* message;    // standard error must hold this
};

// GoogleTest finds this by its name and argument type and prints the case's name; otherwise it
// would show the struct's raw bytes.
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
    // The first pass starts without an output file, the second with one that holds "old".
    for (bool old_output : {false, true}) {
        fxtest::TempDir dir;
        if (c.content != nullptr)
            spit(dir.file(c.input), c.content);
        if (old_output)
            spit(dir.file("out"), "old");
        const ToolRun r = run_tool(dir, std::string(c.command) + " " + c.input + " out");
        EXPECT_NE(r.status, 0);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        // The exact list of names that may remain: the input if there was one, and out if it was
        // there before. A partly written output or a temporary file under any other name makes the
        // comparison fail.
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
        BadInput{"BdfBoxTooBig", "bdf2mxf", "in.bdf", "STARTFONT 2.1\nFONTBOUNDINGBOX 8 251 0 0\nENDFONT\n",
                 "in.bdf:2: FONTBOUNDINGBOX 8 x 251"},
        BadInput{"BdfInkOutsideBox", "bdf2mxf", "in.bdf",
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
        BadInput{"BdfNotBdf", "bdf2mxf", "in.bdf", "hello\n", "in.bdf:1: not a BDF font"},
        BadInput{"BdfMissing", "bdf2mxf", "absent.bdf", nullptr, "absent.bdf: cannot open"},
        BadInput{"MxfWrongMagic", "mxf2sheet", "in.mxf", "not a font", "in.mxf: not an .mxf font"},
        BadInput{"MxfMissing", "mxf2sheet", "absent.mxf", nullptr, "absent.mxf: cannot open"}),
    [](const auto& info) { return std::string(info.param.name); });

// render draws with draw_text (or draw_text_scaled for --cell) into the BMP.
TEST(FontTool, RenderDrawsLikeDrawText)
{
    fxtest::TempDir dir;
    // The glyph differs from its mirror image and from itself with rows and columns swapped, so
    // drawing it the wrong way round would be noticed.
    spit(dir.file("f.sheet"), "mxf-sheet\nwidth 3\nheight 3\nfill 0\nglyph 65\n.#.\n.##\n.#.\n");
    ASSERT_EQ(run_tool(dir, "sheet2mxf f.sheet f.mxf").status, 0);
    BitmapFont* font = font_load(dir.file("f.mxf").c_str());
    ASSERT_NE(font, nullptr);
    struct Case {
        const char* options;
        int cell;  // 0: draw_text
    } cases[] = {{"", 0}, {"--cell 6x6", 6}};
    for (const Case& c : cases) {
        // The shell's single quotes pass the backslash and the n on as two characters, and
        // fonttool has to turn them into a line break; the direct calls below get a real one. Size
        // and position match those calls too.
        const ToolRun r = run_tool(dir, std::string("render f.mxf p.bmp 'AA\\nA' --size 20x12 --at 2,1 ") + c.options);
        ASSERT_EQ(r.status, 0) << r.err;
        SDL_Surface* got = SDL_LoadBMP(dir.file("p.bmp").c_str());
        ASSERT_NE(got, nullptr);
        // SDL clears a new software surface to 0, so any other value in want is ink.
        SDL_Surface* want = SDL_CreateRGBSurface(SDL_SWSURFACE, 20, 12, 32, 0xFF0000, 0xFF00, 0xFF, 0);
        if (c.cell == 0)
            draw_text(want, font, 2, 1, 1, "AA\nA");
        else
            draw_text_scaled(want, font, 2, 1, c.cell, c.cell, 1, "AA\nA");
        // Checked before the loops, which read 20 x 12 pixels from got without looking at its
        // size.
        ASSERT_EQ(got->w, 20);
        ASSERT_EQ(got->h, 12);
        // Mapped with the loaded picture's own format, whose depth need not be that of want. The
        // test compares where there is ink, not which colour the ink has.
        const Uint32 background = SDL_MapRGB(got->format, 24, 28, 40);
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 20; ++x) {
                const Uint8* p = static_cast<Uint8*>(got->pixels) + y * got->pitch + x * got->format->BytesPerPixel;
                // Starts at 0 because a pixel may have fewer than 4 bytes. On a little-endian
                // machine the 3 bytes of a 24-bit pixel fill the low end of v, which matches the
                // value from SDL_MapRGB.
                Uint32 v = 0;
                std::memcpy(&v, p, got->format->BytesPerPixel);
                // pitch counts bytes and the pointer steps by 4 of them, hence the division.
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
                // Stops at any other value, since the ink checks below take a cell that is not 0
                // as drawn.
                ASSERT_TRUE(v == 0 || v == 1);
                if (v == 0)
                    continue;
                any_ink = true;
                ink_in_column_2 |= column == 2;
                EXPECT_GE(column, 2) << n;
                EXPECT_GE(row, 2) << n;
            }
        // Code 32, the space, must be blank, 33 to 126 must have ink, and 127 must be blank again.
        EXPECT_EQ(any_ink, n > 32 && n < 127) << n;
        // For a blank glyph both are false. For the others, together with the check on column 2
        // above, this makes column 2 the leftmost one with ink.
        EXPECT_EQ(ink_in_column_2, any_ink) << n;
    }

    // The build's font.mxf is that sheet, and driftfx's messages each fit on
    // one line of its 320-pixel screen.
    std::string bytes;
    ASSERT_TRUE(read_whole_file(DEFAULT_FONT_MXF, &bytes, &error)) << error;
    // Fails when font.mxf was not rebuilt after a change to the sheet.
    EXPECT_TRUE(bytes == mxf_bytes(font));
    BitmapFont* loaded = font_load(DEFAULT_FONT_MXF);
    ASSERT_NE(loaded, nullptr);
    for (const char* message : {"Loading...", "Snap Shot Saved."}) {
        // A new blank surface for each message, so that the ink found below belongs to this
        // message alone.
        SDL_Surface* s = SDL_CreateRGBSurface(SDL_SWSURFACE, 320, 240, 32, 0xFF0000, 0xFF00, 0xFF, 0);
        EXPECT_EQ(draw_text(s, loaded, 1, 1, 1, message), 0);
        // The rows are walked downwards, so this ends as the last row with ink. The text starts at
        // y 1 and has to end by row 11, which leaves no room for a wrapped second line.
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

} // namespace
