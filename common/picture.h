// Pictures: BMP files checked against their own size, then loaded by SDL's
// BMP loader.
#pragma once

#include <SDL.h>

#include <cstddef>
#include <cstdint>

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

// What a BMP file's headers claim, held against the file's size before SDL's
// loader allocates the picture they describe (SDL allocates and clears the
// whole claimed picture first and finds out only afterwards that the file is
// too short for it).
enum class BmpClaim {
    Fits,         // nothing claimed is impossible for a file of this size
    NoHeader,     // no "BM" file header and info header to read
    BadSize,      // width or height 0, a negative width, or a height of -2^31
    OverCeiling,  // more than kMaxPicturePixels pixels
    RowsMissing,  // uncompressed rows need more bytes than follow the pixel offset
    RunsTooShort, // run-length data too short to set that many pixels
};

// The largest picture taken, in pixels: 16384 x 16384 (see README.md).
constexpr std::uint64_t kMaxPicturePixels = std::uint64_t{1} << 28;

// Run-length pictures up to this many pixels (1024 x 1024) are taken whatever
// their data's length; larger ones need data that can set every pixel.
constexpr std::uint64_t kRunLengthFreePixels = std::uint64_t{1} << 20;

// The bytes of a BMP file that check_bmp_claims reads: the file header and
// the info header up to its compression field.
constexpr std::size_t kBmpClaimBytes = 34;

// Checks the first `size` bytes of a BMP file (up to kBmpClaimBytes are
// read) against the file's whole size in bytes.
BmpClaim check_bmp_claims(const Uint8* head, std::size_t size, std::uint64_t file_size);

// Loads the BMP picture from the stream and closes it: the headers are read
// first and checked with check_bmp_claims; a file that passes goes to SDL's
// SDL_LoadBMP_RW from where the stream stood, then through accept_picture.
// A file that does not pass, or a stream that cannot be read or sought, goes
// to SDL_LoadBMP_RW with nothing left to read (or as no stream, as a file
// that cannot be opened does): every load makes the same one loader call,
// which closes the stream, and gives null for such a file.
SDL_Surface* load_picture(SDL_RWops* source);

// load_picture(SDL_RWFromFile(path, "rb")), then mend_palette from the file.
SDL_Surface* load_picture(const char* path);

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
