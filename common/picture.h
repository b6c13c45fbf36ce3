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
// here and counts as one that did not load. A usable picture comes back in
// the form classic SDL gives it (see classic_form).
SDL_Surface* accept_picture(SDL_Surface* picture);

// sdl12-compat hands over a 16-bit BMP with 5-5-5 bit fields as a surface of
// 15 bits per pixel, which pixel access does not serve; classic SDL 1.2.15
// gives the same file 16 bits per pixel, with the same masks, shifts and
// losses over the same pixel bytes. A 2-byte picture of 15 bits is told
// here that it has 16, as classic SDL has it; nothing else changes.
void classic_form(SDL_Surface* picture);

// Classic SDL 1.2.15 reads a palette picture's colour table from just after
// the first 40 bytes of the info header, whatever size the header gives:
// with the larger headers that most tools write today (108 and 124 bytes,
// ImageMagick's default) its colours come from the header's own fields.
// sdl12-compat reads them from after the whole header. For a picture with a
// palette whose file's header is larger than 40 bytes, this sets the palette
// from the table after the whole header, as far as the file holds it (the
// same colours sdl12-compat gives); any other picture or file is left as it
// is. The file is read from the start of `file`, which stays open.
void mend_palette(SDL_Surface* picture, SDL_RWops* file);

// mend_palette from the file at path.
void mend_palette(SDL_Surface* picture, const char* path);
