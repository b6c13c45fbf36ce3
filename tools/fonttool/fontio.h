// Reading and writing the font formats that fonttool converts between:
// .mxf files, text glyph sheets and BDF fonts.
//
// Every parser takes the whole input as a string plus the name to use in
// messages, and on failure gives false with a message of the form
// "name:line: what" (or "name: what" when no single line is at fault).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "handheld.h"  // kFontMagic, kFontGlyphs, kFontMaxSize

// A font exactly as an .mxf file holds it: the header fields and every cell,
// in file order (glyph 0 to 127, column 0 to width-1, row 0 to height-1).
struct MxfFont {
    std::int32_t width = 0;   // 0 to 250
    std::int32_t height = 0;  // at most 250; 0 or less: glyphs without rows
    std::int32_t fill = 0;
    std::vector<std::int32_t> cells;  // mxf_cell_count(width, height) cells
};

// What an .mxf file held beyond or short of a complete font.
struct MxfExtent {
    std::size_t cells_in_file = 0;   // whole cells the file supplied
    std::size_t trailing_bytes = 0;  // bytes after the last cell
    bool header_complete = false;    // width, height and fill all present
};

// True when the loader accepts glyphs of this size: width 0 to 250 (as an
// unsigned number), height at most 250 (as a signed one).
bool mxf_size_ok(std::int32_t width, std::int32_t height);

// 128 x width x height, or 0 when either is 0 or less.
std::size_t mxf_cell_count(std::int32_t width, std::int32_t height);

// Index of a cell in MxfFont::cells.
std::size_t mxf_cell_index(const MxfFont& font, int glyph, int column, int row);

// A font of the size with every cell holding the fill value.
MxfFont mxf_blank(std::int32_t width, std::int32_t height, std::int32_t fill);

// Reads .mxf bytes by the loader's rules: missing header fields are 0,
// missing cells keep the fill value, bytes after the last cell are ignored.
// Refuses a wrong magic and sizes outside the limits. extent may be null.
bool mxf_parse(const std::string& bytes, const std::string& name, MxfFont* font, MxfExtent* extent,
               std::string* error);

// The complete file: magic, header, every cell, nothing after.
std::string mxf_bytes(const MxfFont& font);

// Glyph sheet: a readable text form of an .mxf font.
//
//   ; comment lines start with ';', blank lines are skipped
//   mxf-sheet
//   width 8
//   height 11
//   fill 0
//   glyph 65 A          <- code 0 to 127, then an optional label
//   ..####..            <- height rows of width cells, top row first:
//   ...                    '#' is 1 and '.' is 0, or a row of width
//                          numbers separated by blanks for any other value
//
// Glyphs that are not listed hold the fill value in every cell. When width
// is 0 or height is 0 or less, glyphs have no rows.
bool sheet_parse(const std::string& text, const std::string& name, MxfFont* font, std::string* error);

// The sheet of a font: every glyph that holds a cell other than the fill
// value, rows of '#' and '.' where all cells are 1 or 0, numbers elsewhere.
// sheet_parse of it gives the font back unchanged.
std::string sheet_text(const MxfFont& font);

// Where bdf_parse puts each glyph in its cell.
enum class BdfPlacement {
    // For draw_text, whose pen moves by a glyph's last ink column: every
    // glyph's ink starts in column 2 or later, shifted so that neighbours
    // keep the font's own spacing (its advance widths) as closely as that
    // allows, and the highest ink lies in row 2 or lower, on the common
    // baseline, the rows above it making up the font's line height.
    // Refuses a font without ink in codes 0 to 127.
    spaced,
    // Each glyph where it lies in the font's bounding box, on the common
    // baseline.
    box,
};

// A BDF font as an .mxf font: codes 0 to 127 (other encodings are skipped),
// ink 1 and blank 0, fill 0; codes the BDF lacks are blank.
bool bdf_parse(const std::string& text, const std::string& name, BdfPlacement placement, MxfFont* font,
               std::string* error);

// The whole file; false with "path: cannot open: reason" when unreadable.
bool read_whole_file(const std::string& path, std::string* bytes, std::string* error);

// Writes a temporary file in the same folder, then renames it over path, so
// that path never holds half a file. On failure nothing is left behind.
bool write_file_replacing(const std::string& path, const std::string& bytes, std::string* error);
