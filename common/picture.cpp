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

// ---- The form classic SDL gives pictures ----

void classic_form(SDL_Surface* picture)
{
    if (picture != nullptr && picture->format->BitsPerPixel == 15 && picture->format->BytesPerPixel == 2)
        picture->format->BitsPerPixel = 16;
}

namespace {

Uint32 little_endian32(const Uint8* p)
{
    return static_cast<Uint32>(p[0]) | static_cast<Uint32>(p[1]) << 8 | static_cast<Uint32>(p[2]) << 16
           | static_cast<Uint32>(p[3]) << 24;
}

} // namespace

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
    const Uint32 info_size = little_endian32(header + 14);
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
