// Pictures as SDL's BMP loader hands them over.
#pragma once

#include <SDL.h>

// The picture when it can be used, else null: a usable picture has a width
// and height of 0 or more and a pixel format of 8 bits with a palette, or of
// 15, 16, 24 or 32 bits (2, 2, 3 or 4 bytes per pixel). Classic SDL 1.2.15
// hands over others for some hostile headers (a height of -2^31 over an
// empty pixel buffer; a bit count of 0x2005, 64 or 0x1008 as a 5-bit,
// 64-bit or palette-less 8-bit surface), and SDL's own blit then reads
// outside the picture or through a null pointer. Such a picture is released
// here and counts as one that did not load.
SDL_Surface* accept_picture(SDL_Surface* picture);
