/*
 * Draws strings onto a surface pixel by pixel, between one lock and one unlock. Both drawing
 * functions walk the text byte by byte, test each glyph position for ink, store the inked pixels
 * that the bounds test lets through, then move the pen. The last inked column and the line height
 * carry over from glyph to glyph, so where a character lands depends on those before it.
 */
#include "text.h"

#include "pixel.h"

namespace {

constexpr unsigned char kLineFeed = 10;

// A record that font_create could not fill has no glyph tables: its glyphs
// draw as blanks.
bool is_ink(const BitmapFont* font, int ch, int column, int row)
{
    const Sint32* const* columns = font->glyphs[ch];
    return columns != nullptr && columns[column][row] != font->transparent;
}

// Pen arithmetic wraps around at 32 bits instead of overflowing, so that far
// off-surface positions stay well defined (and simply draw nothing).
int add(int a, int b)
{
    return static_cast<int>(static_cast<Uint32>(a) + static_cast<Uint32>(b));
}

} // namespace

int draw_text(SDL_Surface* surface, const BitmapFont* font, int x0, int y0, Uint32 colour,
              const char* text)
{
    if (surface == nullptr || text == nullptr)
        return 0;
    Uint8* pixels = lock_pixels(surface);
    if (font == nullptr) {
        unlock_pixels(surface);
        return 0;
    }
    const Uint8 depth = surface->format->BitsPerPixel;
    const Uint16 pitch = surface->pitch;
    int pen_x = x0;
    int pen_y = y0;
    int line_height = 0;
    int last_ink_column = 0;

    for (const unsigned char* s = reinterpret_cast<const unsigned char*>(text); *s != 0; ++s) {
        const int ch = *s;
        if (ch == kLineFeed) {
            // Before any ink has been met line_height is 0, so a leading line break does not move
            // the pen down.
            pen_y = add(pen_y, line_height);
            pen_x = x0;
            continue;
        }
        if (ch >= kFontGlyphs)
            continue;
        for (int j = 0; j < font->width; ++j) {
            for (int k = 0; k < font->height; ++k) {
                if (!is_ink(font, ch, j, k))
                    continue;
                // Updated before the bounds test, so pen movement and the return value are the
                // same when pixels fall off the surface or the lock failed. A glyph without ink
                // leaves the value alone and so advances by the previous glyph's amount.
                last_ink_column = j;
                const int px = add(pen_x, j);
                const int py = add(pen_y, k);
                if (pixels != nullptr && py > 0 && px > 0 && py < surface->h && px < surface->w)
                    put_pixel(pixels, px, py, colour, depth, pitch);
                if (k > line_height)
                    line_height = k;
            }
        }
        pen_x = add(pen_x, last_ink_column);
        // The wrap test allows for another glyph of the same advance: on a surface 100 wide with
        // last column 7, a pen at 87 stays on the line (94), but one at 94 wraps (101).
        if (add(pen_x, last_ink_column) >= surface->w) {
            pen_y = add(pen_y, line_height);
            pen_x = x0;
        }
        // Tested after the glyph is drawn, so 1 can come back even when that was the last
        // character. With h 240 and line height 9, pen_y 231 goes on and 232 stops.
        if (add(pen_y, line_height) > surface->h) {
            unlock_pixels(surface);
            return 1;
        }
    }
    unlock_pixels(surface);
    return 0;
}

void draw_text_scaled(SDL_Surface* surface, const BitmapFont* font, int x0, int y0, int cell_width,
                      int cell_height, Uint32 colour, const char* text)
{
    if (surface == nullptr || text == nullptr)
        return;
    Uint8* pixels = lock_pixels(surface);
    if (font == nullptr) {
        unlock_pixels(surface);
        return;
    }
    const Uint8 depth = surface->format->BitsPerPixel;
    const Uint16 pitch = surface->pitch;
    int pen_x = x0;
    int pen_y = y0;
    int line_height = 0;
    int last_ink_column = 0;

    for (const unsigned char* s = reinterpret_cast<const unsigned char*>(text); *s != 0; ++s) {
        const int ch = *s;
        if (ch == kLineFeed) {
            pen_y = add(pen_y, line_height);
            pen_x = x0;
            continue;
        }
        if (ch >= kFontGlyphs)
            continue;
        for (int j = 0; j < cell_width; ++j) {
            // Nearest lower source column: a font 8 wide in a cell 12 wide maps j = 5 to column 3.
            // A cell size of 0 or less never enters the loops, so nothing is divided by zero.
            const int column = static_cast<int>(static_cast<float>(j) * static_cast<float>(font->width)
                                                / static_cast<float>(cell_width));
            for (int k = 0; k < cell_height; ++k) {
                const int row = static_cast<int>(static_cast<float>(k) * static_cast<float>(font->height)
                                                 / static_cast<float>(cell_height));
                if (column < 0 || row < 0 || column >= font->width || row >= font->height
                    || !is_ink(font, ch, column, row))
                    continue;
                const int px = add(pen_x, j);
                const int py = add(pen_y, k);
                if (pixels != nullptr && px >= 0 && py >= 0 && px < surface->w && py < surface->h)
                    put_pixel(pixels, px, py, colour, depth, pitch);
                last_ink_column = j;
                if (k > line_height)
                    line_height = k;
            }
        }
        // The ink column is an index, so adding 2 leaves one blank column: pen 20 with last ink at
        // 9 ends at 29, and the next cell starts at 31.
        pen_x = add(add(pen_x, last_ink_column), 2);
    }
    unlock_pixels(surface);
}
