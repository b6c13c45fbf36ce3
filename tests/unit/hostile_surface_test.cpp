// Surfaces as SDL's loaders can hand them over from hostile files: classic
// SDL loads a BMP whose header claims a height of -2^31 as exactly that, over
// a buffer of no rows. The programs take such a picture as not loaded, and
// the fader's passes read and write nothing of it anyway.
#include "fader.h"
#include "picture.h"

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

TEST(HostileSurface, PictureOfNegativeSizeCountsAsNotLoaded)
{
    EXPECT_EQ(accept_picture(nullptr), nullptr);
    SDL_Surface* good = SDL_CreateRGBSurface(SDL_SWSURFACE, 3, 2, 24, 0xFF0000, 0x00FF00, 0x0000FF, 0);
    ASSERT_NE(good, nullptr);
    EXPECT_EQ(accept_picture(good), good);
    SDL_FreeSurface(good);
    for (int side = 0; side < 2; ++side) {
        SDL_Surface* bad = SDL_CreateRGBSurface(SDL_SWSURFACE, 3, 2, 24, 0xFF0000, 0x00FF00, 0x0000FF, 0);
        ASSERT_NE(bad, nullptr);
        (side == 0 ? bad->h : bad->w) = INT_MIN;
        // Released here; the sanitizer build would report it leaked otherwise.
        EXPECT_EQ(accept_picture(bad), nullptr);
    }
}

TEST(HostileSurface, PictureOfAnOddDepthCountsAsNotLoaded)
{
    struct Case {
        int depth;      // the surface made
        Uint8 claimed;  // BitsPerPixel as the loader left it
        bool usable;
    } cases[] = {{8, 8, true}, {16, 15, true}, {16, 16, true}, {24, 24, true}, {32, 32, true},
                 {8, 5, false}, {32, 64, false}, {16, 24, false}, {8, 1, false}};
    for (const Case& c : cases) {
        SDL_Surface* picture = SDL_CreateRGBSurface(SDL_SWSURFACE, 2, 2, c.depth, 0, 0, 0, 0);
        ASSERT_NE(picture, nullptr);
        picture->format->BitsPerPixel = c.claimed;
        const Uint32 masks[3] = {picture->format->Rmask, picture->format->Gmask, picture->format->Bmask};
        SDL_Surface* kept = accept_picture(picture);
        EXPECT_EQ(kept != nullptr, c.usable) << c.depth << " as " << int(c.claimed);
        if (kept != nullptr) {
            // 15 bits over 2 bytes (sdl12-compat's 5-5-5) in classic SDL's
            // form: 16 bits, the masks unchanged.
            EXPECT_EQ(kept->format->BitsPerPixel, c.claimed == 15 ? 16 : c.claimed) << c.depth;
            EXPECT_EQ(kept->format->Rmask, masks[0]);
            EXPECT_EQ(kept->format->Gmask, masks[1]);
            EXPECT_EQ(kept->format->Bmask, masks[2]);
        }
        SDL_FreeSurface(kept);
    }
    // One byte a pixel but no palette to give its colours.
    SDL_Surface* no_palette = SDL_CreateRGBSurface(SDL_SWSURFACE, 2, 2, 32, 0xFF0000, 0x00FF00, 0x0000FF, 0);
    ASSERT_NE(no_palette, nullptr);
    no_palette->format->BitsPerPixel = 8;
    no_palette->format->BytesPerPixel = 1;
    EXPECT_EQ(accept_picture(no_palette), nullptr);
}

} // namespace
