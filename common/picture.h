// Pictures as SDL's BMP loader hands them over.
#pragma once

#include <SDL.h>

// The picture when it can be used, else null. Classic SDL 1.2.15 loads a BMP
// whose header claims a height of -2^31 as a surface of that height over an
// empty pixel buffer, and SDL's own blit then reads far outside it. A picture
// with a negative width or height is released here and counts as one that
// did not load.
SDL_Surface* accept_picture(SDL_Surface* picture);
