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
    return picture;
}
