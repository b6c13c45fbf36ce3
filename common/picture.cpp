#include "picture.h"

namespace {

bool usable(const SDL_Surface* picture)
{
    if (picture->w < 0 || picture->h < 0 || picture->format == nullptr)
        return false;
    const Uint8 bits = picture->format->BitsPerPixel;
    const Uint8 bytes = picture->format->BytesPerPixel;
    switch (bits) {
    case 8: return bytes == 1 && picture->format->palette != nullptr;
    case 15:
    case 16: return bytes == 2;
    case 24: return bytes == 3;
    case 32: return bytes == 4;
    default: return false;
    }
}

std::uint32_t le16(const Uint8* p)
{
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8;
}

std::uint32_t le32(const Uint8* p)
{
    return le16(p) | le16(p + 2) << 16;
}

std::int32_t signed32(const Uint8* p)
{
    return static_cast<std::int32_t>(le32(p));
}

constexpr std::uint32_t kCoreHeaderSize = 12;  // BITMAPCOREHEADER (OS/2 1.x)
constexpr std::size_t kCoreClaimBytes = 26;    // its fields end at the bit count
constexpr std::uint32_t kRle8 = 1, kRle4 = 2;

// The bytes that SDL's loaders read for `rows` uncompressed rows of `width`
// pixels of `bits` bits. Every row but the last takes its whole stored
// length, padded to 4 bytes. Both loaders read 1, 2 and 4-bit rows byte by
// byte and skip each row's padding without checking the read, so a file may
// end right after the last row's own bytes; other depths read each row with
// its padding in one read that has to be complete. Of any other bit count
// classic SDL keeps the low byte, and sdl12-compat takes it whole or refuses
// the file; the stored row length at the low byte's depth is never more than
// what either reads (a 15-bit row, for one, is read as 2 bytes a pixel).
std::uint64_t row_bytes_needed(std::uint64_t width, std::uint64_t rows, std::uint32_t bit_count)
{
    const bool expanded = bit_count == 1 || bit_count == 2 || bit_count == 4;
    const std::uint64_t bits = bit_count & 0xFF;
    const std::uint64_t stride = (width * bits + 31) / 32 * 4;
    const std::uint64_t last = expanded ? (width * bits + 7) / 8 : stride;
    return (rows - 1) * stride + last;
}

// Run-length data (BI_RLE8, BI_RLE4) sets at most 255 pixels for every 2
// bytes: its densest code is an encoded run, a count of 1 to 255 and the
// colour (two colours taking turns in RLE4). An absolute run of n pixels
// takes 2 bytes and then n bytes (RLE8) or n / 2 bytes (RLE4), rounded up to
// an even length, so fewer than 2 pixels a byte. The escapes for the end of
// a line, the end of the picture and a move (delta) set no pixel at all:
// they leave the pixels they pass over as SDL cleared them. So no file sets
// more than 255 / 2 pixels for each byte after its pixel offset.
//
// The escapes are also why no bound on the picture itself can come from the
// data: the end-of-picture escape alone, 2 bytes, ends any picture,
// whatever its size, and SDL allocates the whole picture first. What counts
// here is therefore the pixels the data can set: a picture larger than
// kRunLengthFreePixels needs data that can set all of its pixels, which
// every encoder that writes each row's runs gives. Pictures up to that size
// are taken whatever their data, so a small picture drawn mostly with skips
// still loads; larger pictures that leave most of their pixels to skips are
// refused, at a cost of at most that many pixels of memory for any file.
bool runs_can_set(std::uint64_t pixels, std::uint64_t data_bytes)
{
    return pixels <= kRunLengthFreePixels || (pixels * 2 + 254) / 255 <= data_bytes;
}

// Whether the stream's headers fit its size; the stream is left where it
// was.
bool claims_fit(SDL_RWops* source)
{
    const int start = SDL_RWtell(source);
    const int end = SDL_RWseek(source, 0, RW_SEEK_END);
    if (start < 0 || end < start || SDL_RWseek(source, start, RW_SEEK_SET) != start)
        return false;
    Uint8 head[kBmpClaimBytes] = {};
    const int got = SDL_RWread(source, head, 1, sizeof head);
    if (got < 0 || SDL_RWseek(source, start, RW_SEEK_SET) != start)
        return false;
    return check_bmp_claims(head, static_cast<std::size_t>(got), static_cast<std::uint64_t>(end - start))
           == BmpClaim::Fits;
}

} // namespace

SDL_Surface* accept_picture(SDL_Surface* picture)
{
    if (picture != nullptr && !usable(picture)) {
        SDL_FreeSurface(picture);
        return nullptr;
    }
    classic_form(picture);
    return picture;
}

BmpClaim check_bmp_claims(const Uint8* head, std::size_t size, std::uint64_t file_size)
{
    if (size < kCoreClaimBytes || head[0] != 'B' || head[1] != 'M')
        return BmpClaim::NoHeader;
    const std::uint64_t pixel_offset = le32(head + 10);
    // The 12-byte core header has 16-bit unsigned sizes and no compression;
    // every other header size is read as the 40-byte info header and its
    // later forms (V4, V5), which begin with the same fields.
    const bool core = le32(head + 14) == kCoreHeaderSize;
    if (!core && size < kBmpClaimBytes)
        return BmpClaim::NoHeader;
    const std::int64_t width = core ? std::int64_t{le16(head + 18)} : std::int64_t{signed32(head + 18)};
    const std::int64_t height = core ? std::int64_t{le16(head + 20)} : std::int64_t{signed32(head + 22)};
    const std::uint32_t bit_count = le16(head + (core ? 24 : 28));
    const std::uint32_t compression = core ? 0 : le32(head + 30);

    // A negative height stores the rows top-down; -2^31 has no positive
    // counterpart.
    if (width <= 0 || height == 0 || height == INT32_MIN)
        return BmpClaim::BadSize;
    const std::uint64_t rows = static_cast<std::uint64_t>(height < 0 ? -height : height);
    const std::uint64_t pixels = static_cast<std::uint64_t>(width) * rows;
    if (pixels > kMaxPicturePixels)
        return BmpClaim::OverCeiling;

    const std::uint64_t data_bytes = file_size > pixel_offset ? file_size - pixel_offset : 0;
    if (compression == kRle8 || compression == kRle4)
        return runs_can_set(pixels, data_bytes) ? BmpClaim::Fits : BmpClaim::RunsTooShort;
    // Every other compression value is read as uncompressed rows, or not at
    // all.
    return row_bytes_needed(static_cast<std::uint64_t>(width), rows, bit_count) <= data_bytes
               ? BmpClaim::Fits
               : BmpClaim::RowsMissing;
}

SDL_Surface* load_picture(SDL_RWops* source)
{
    // A refused file goes to SDL's loader at its end: the loader reads no
    // file header there, so it gives no picture without allocating one, and
    // closes the stream as it closes every other.
    if (source != nullptr && !claims_fit(source) && SDL_RWseek(source, 0, RW_SEEK_END) < 0) {
        SDL_RWclose(source);
        source = nullptr;
    }
    return accept_picture(SDL_LoadBMP_RW(source, 1));
}

SDL_Surface* load_picture(const char* path)
{
    SDL_Surface* picture = load_picture(SDL_RWFromFile(path, "rb"));
    mend_palette(picture, path);
    return picture;
}

// ---- The form classic SDL gives pictures ----

void classic_form(SDL_Surface* picture)
{
    if (picture != nullptr && picture->format->BitsPerPixel == 15 && picture->format->BytesPerPixel == 2)
        picture->format->BitsPerPixel = 16;
}

void mend_palette(SDL_Surface* picture, SDL_RWops* file)
{
    if (picture == nullptr || file == nullptr || picture->format->palette == nullptr)
        return;
    // The file header (14 bytes), then the info header's size.
    const int start = SDL_RWtell(file);
    Uint8 header[18];
    if (start < 0 || SDL_RWread(file, header, 1, sizeof header) != sizeof header || header[0] != 'B'
        || header[1] != 'M')
        return;
    const Uint32 info_size = le32(header + 14);
    if (info_size <= 40 || info_size > 0x7FFFFFFF - 14 - static_cast<Uint32>(start))
        return;
    const int table_at = start + 14 + static_cast<int>(info_size);
    if (SDL_RWseek(file, table_at, RW_SEEK_SET) != table_at)
        return;
    // Entries of blue, green, red and one unused byte.
    const int wanted = picture->format->palette->ncolors < 256 ? picture->format->palette->ncolors : 256;
    Uint8 table[256 * 4];
    const int entries = wanted > 0 ? SDL_RWread(file, table, 4, wanted) : 0;
    if (entries <= 0)
        return;
    SDL_Color colours[256];
    for (int i = 0; i < entries; ++i)
        colours[i] = SDL_Color{table[4 * i + 2], table[4 * i + 1], table[4 * i], 0};
    SDL_SetColors(picture, colours, 0, entries);
}

void mend_palette(SDL_Surface* picture, const char* path)
{
    if (picture == nullptr || picture->format->palette == nullptr)
        return;
    SDL_RWops* file = SDL_RWFromFile(path, "rb");
    if (file == nullptr)
        return;
    mend_palette(picture, file);
    SDL_RWclose(file);
}
