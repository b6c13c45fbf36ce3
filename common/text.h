// Drawing text with a BitmapFont, one pixel at a time.
//
// The pen moves by the index of the last inked column met so far in the call
// (not the glyph width), and lines lie the largest inked row index met so far
// apart. Byte 10 is a line break; codes 128 to 255 have no glyph and are
// skipped entirely (no pen movement, no wrap or bottom test). A null surface
// or text draws nothing and locks nothing; a null font draws nothing.
#pragma once

#include <SDL.h>

#include "font.h"

// Draws text with its pen starting at (x, y), wrapping back to x at the
// surface's right edge and stopping at its bottom. Row 0 and column 0 of the
// surface are never drawn. Gives 1 when the bottom stopped it, else 0 (also
// when there is no font).
int draw_text(SDL_Surface* surface, const BitmapFont* font, int x, int y, Uint32 colour,
              const char* text);

// Draws every glyph resampled to a cell_width x cell_height cell, the pen
// moving by the last inked cell column + 2; no wrap and no bottom stop. Pixels
// outside the surface are skipped.
void draw_text_scaled(SDL_Surface* surface, const BitmapFont* font, int x, int y, int cell_width,
                      int cell_height, Uint32 colour, const char* text);
