// Surfaces as SDL's loaders can hand them over from hostile files: the fader's
// passes read and write nothing of a picture whose height is negative (classic
// SDL loads a BMP whose header claims a height of -2^31 as exactly that, over
// a buffer of no rows).
#include "fader.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <vector>

namespace {

TEST(HostileSurface, NegativeHeightPictureIsNeitherReadNorWritten)
{
    SDL_Surface* picture = SDL_CreateRGBSurface(SDL_SWSURFACE, 2, 1, 24, 0xFF0000, 0x00FF00, 0x0000FF, 0);
    SDL_Surface* screen = SDL_CreateRGBSurface(SDL_SWSURFACE, 4, 3, 16, 0xF800, 0x07E0, 0x001F, 0);
    ASSERT_NE(picture, nullptr);
    ASSERT_NE(screen, nullptr);
    std::memset(picture->pixels, 0x40, static_cast<size_t>(picture->pitch));
    std::memset(screen->pixels, 0xFF, static_cast<size_t>(screen->pitch) * 3);
    const std::vector<Uint8> row(static_cast<Uint8*>(picture->pixels),
                                 static_cast<Uint8*>(picture->pixels) + picture->pitch);

    const int height = picture->h;
    picture->h = INT_MIN;
    add_to_pixels(picture, 2);
    blend_surfaces(screen, picture, 1.3f);
    picture->h = height;

    EXPECT_EQ(std::vector<Uint8>(static_cast<Uint8*>(picture->pixels),
                                 static_cast<Uint8*>(picture->pixels) + picture->pitch),
              row);
    // Nothing of the picture shows: every screen pixel is black.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) {
            Uint16 v;
            std::memcpy(&v, static_cast<Uint8*>(screen->pixels) + y * screen->pitch + x * 2, 2);
            EXPECT_EQ(v, 0) << x << "," << y;
        }
    SDL_FreeSurface(picture);
    SDL_FreeSurface(screen);
}

} // namespace
