// The bitmap font: 128 glyphs of equal size, read from .mxf files.
//
// An .mxf file is a flat run of signed 32-bit little-endian integers:
// magic -100, glyph width (0..250, compared unsigned), glyph height (at most
// 250, compared signed), fill value, then 128 x width x height cells in the
// order glyph, column, row. Missing header fields read as 0, missing cells
// keep the fill value, and bytes after the last cell are ignored.
#pragma once

#include <SDL.h>

#include "handheld.h"  // kFontMagic, kFontGlyphs, kFontMaxSize

struct BitmapFont {
    Sint32 width;        // columns of every glyph
    Sint32 height;       // rows of every column; 0 or less: glyphs without rows
    Sint32 transparent;  // the cell value that means blank; 0 after every load
    // glyphs[n][column][row]; a glyph's column array is null when the font
    // has no columns, and its columns are null when it has no rows.
    Sint32** glyphs[kFontGlyphs];
};

// Sets the record up for width x height glyphs, every cell holding fill, and
// the transparent value to 0. When memory runs out the record is left without
// glyphs (every glyph pointer null) and nothing stays allocated.
void font_create(BitmapFont* font, int width, int height, int fill);

// A new font read from the file, owned by the caller; null when the file
// cannot be opened (silently), is not a valid font file (after writing
// "Error invalid font file format!\n" to standard error), or memory runs out.
BitmapFont* font_load(const char* filename);

// Releases a font that font_load gave; null is accepted.
void font_free(BitmapFont* font);

// Prints every cell as "%d \n", in file order. Null, or a record that
// font_create left without glyphs, prints nothing.
void font_dump(const BitmapFont* font);
