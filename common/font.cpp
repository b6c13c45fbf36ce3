/*
 * Reads a glyph table from a file, prints it and frees it, holding each glyph as an array of
 * column pointers. font_load checks the header, lets font_create allocate and fill the cells, then
 * overwrites them from the file. font_create's failure path and font_free share release_glyphs,
 * which relies on the width still being the one used for allocation.
 */
#include "font.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr char kRefusal[] = "Error invalid font file format!\n";

// Releases the columns of every glyph and clears the table.
void release_glyphs(BitmapFont* font)
{
    for (int n = 0; n < kFontGlyphs; ++n) {
        Sint32** columns = font->glyphs[n];
        if (columns == nullptr)
            continue;
        // Columns that were never allocated are null, which free ignores.
        for (int i = 0; i < font->width; ++i)
            std::free(columns[i]);
        std::free(columns);
        font->glyphs[n] = nullptr;
    }
}

// One little-endian 32-bit item from the file; false at the end of the file.
bool read_item(FILE* file, Sint32* out)
{
    unsigned char b[4];
    // A partial item counts as the end and leaves *out untouched, so callers keep their preset
    // value.
    if (std::fread(b, 4, 1, file) != 1)
        return false;
    *out = static_cast<Sint32>(static_cast<Uint32>(b[0]) | static_cast<Uint32>(b[1]) << 8
                               | static_cast<Uint32>(b[2]) << 16 | static_cast<Uint32>(b[3]) << 24);
    return true;
}

bool font_has_glyphs(const BitmapFont* font)
{
    // Without columns null glyph pointers are normal; otherwise a null one means that font_create
    // ran out of memory, which it does not report itself.
    if (font->width <= 0)
        return true;
    for (int n = 0; n < kFontGlyphs; ++n)
        if (font->glyphs[n] == nullptr)
            return false;
    return true;
}

} // namespace

void font_create(BitmapFont* font, int width, int height, int fill)
{
    font->width = width;
    font->height = height;
    // Overwrites the pointers without freeing them, so the record must not own glyphs already.
    std::memset(font->glyphs, 0, sizeof font->glyphs);
    bool ok = true;
    if (width > 0) {
        for (int n = 0; n < kFontGlyphs && ok; ++n) {
            // calloc so that a partly built glyph frees cleanly.
            Sint32** columns = static_cast<Sint32**>(std::calloc(static_cast<size_t>(width), sizeof(Sint32*)));
            if (columns == nullptr) {
                ok = false;
                break;
            }
            // Stored before its columns exist, so that release_glyphs can reach it if a later
            // allocation fails.
            font->glyphs[n] = columns;
            if (height <= 0)
                continue;
            for (int i = 0; i < width; ++i) {
                Sint32* cells = static_cast<Sint32*>(std::malloc(static_cast<size_t>(height) * sizeof(Sint32)));
                if (cells == nullptr) {
                    ok = false;
                    // Leaves only the column loop; ok ends the glyph loop.
                    break;
                }
                for (int j = 0; j < height; ++j)
                    cells[j] = fill;
                columns[i] = cells;
            }
        }
    }
    if (!ok)
        release_glyphs(font);
    font->transparent = 0;
}

BitmapFont* font_load(const char* filename)
{
    FILE* file = std::fopen(filename, "rb");
    if (file == nullptr)
        return nullptr;
    BitmapFont* font = static_cast<BitmapFont*>(std::calloc(1, sizeof(BitmapFont)));
    if (font == nullptr) {
        std::fclose(file);
        return nullptr;
    }

    Sint32 magic = 0;
    Sint32 width = 0;
    Sint32 height = 0;
    read_item(file, &magic);
    bool valid = magic == kFontMagic;
    if (valid) {
        read_item(file, &width);
        read_item(file, &height);
        read_item(file, &font->transparent);
        // As unsigned, a width of -1 becomes 4294967295 and is refused, while a height of -1
        // passes and gives glyphs without rows.
        valid = static_cast<Uint32>(width) <= kFontMaxSize && height <= kFontMaxSize;
    }
    if (!valid) {
        // The length leaves out the string's terminating null.
        std::fwrite(kRefusal, sizeof kRefusal - 1, 1, stderr);
        std::free(font);
        std::fclose(file);
        return nullptr;
    }

    // The fill is passed by value, so font_create can reset font->transparent to 0 and still fill
    // with the number read.
    font_create(font, width, height, font->transparent);
    if (!font_has_glyphs(font)) {
        // Freeing the record is enough, because font_create has already released any glyphs.
        std::free(font);
        std::fclose(file);
        return nullptr;
    }
    // Cells in file order; once the file runs out the rest keep the fill.
    bool more = true;
    // With a height of 0 or less the row loop never runs, so the null columns are not touched.
    for (int n = 0; n < kFontGlyphs && more; ++n)
        for (int i = 0; i < width && more; ++i)
            for (int j = 0; j < height && more; ++j)
                more = read_item(file, &font->glyphs[n][i][j]);
    std::fclose(file);
    return font;
}

void font_free(BitmapFont* font)
{
    if (font == nullptr)
        return;
    // Must come before the record is freed, since it reads the width and pointers from it.
    release_glyphs(font);
    std::free(font);
}

void font_dump(const BitmapFont* font)
{
    if (font == nullptr)
        return;
    for (int n = 0; n < kFontGlyphs; ++n) {
        // A record that font_create could not fill has no glyphs to print.
        if (font->glyphs[n] == nullptr)
            continue;
        for (int i = 0; i < font->width; ++i)
            for (int j = 0; j < font->height; ++j)
                std::printf("%d \n", font->glyphs[n][i][j]);
    }
}
