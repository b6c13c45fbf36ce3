#include "picture.h"

SDL_Surface* accept_picture(SDL_Surface* picture)
{
    if (picture != nullptr && (picture->w < 0 || picture->h < 0)) {
        SDL_FreeSurface(picture);
        return nullptr;
    }
    return picture;
}
