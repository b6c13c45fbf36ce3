// Single-pixel access on SDL surfaces of every pixel size.
//
// A pass over a surface calls lock_pixels once, then any number of put_pixel
// and get_pixel calls, then unlock_pixels once (also when lock_pixels gave
// null, in which case the pass touches no pixel). No bounds are checked: the
// caller keeps 0 <= x < w and 0 <= y < h.
#pragma once

#include <SDL.h>

// Depth values name a pixel size by bytes or by bits: 1/8, 2/16, 3/24, 4/32.
// Any other value (15 among them) names no size.

// The surface's pixel pointer, taken after locking it when SDL's must-lock
// rule asks for it; null when the lock fails or the surface's BitsPerPixel
// is no accepted depth value (a lock taken then stays until unlock_pixels).
Uint8* lock_pixels(SDL_Surface* surface);

// Releases the lock that lock_pixels took, if the surface needs locking.
void unlock_pixels(SDL_Surface* surface);

// Stores the low bytes of value at (x, y). Depth 3/24 always stores the
// lowest byte first, whatever the surface format says.
void put_pixel(Uint8* pixels, int x, int y, Uint32 value, Uint8 depth, Uint16 pitch);

// The raw value at (x, y), zero-extended. Depth 3/24 reads the colour bytes
// at the format's shifts, writes red, green, blue to rgb[0..2] and gives
// SDL_MapRGB of them; every other depth leaves rgb untouched. An unknown
// depth gives 0.
Uint32 get_pixel(SDL_Surface* surface, int x, int y, Uint8 depth, Uint16 pitch, Uint8* rgb);
