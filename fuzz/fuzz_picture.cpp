// Any bytes as a BMP picture, loaded by SDL's own loader; what loads goes
// through a few frames of each program's passes: the fader's on a 480 x 272
// screen, the colour drift's seeding, smoothing, blend-in and present on a
// 320 x 240 one, every screen 16-bit.
#include <SDL.h>

#include <cstdint>
#include <cstdlib>

#include "canvas.h"
#include "fader.h"
#include "picture.h"

namespace {

SDL_Surface* screen_surface(int w, int h)
{
    SDL_Surface* s = SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, 16, 0xF800, 0x07E0, 0x001F, 0);
    if (s == nullptr)
        std::abort();
    return s;
}

Sint64 le(const uint8_t* data, size_t size, size_t offset, int bytes)
{
    if (offset + bytes > size)
        return 0;
    Uint32 v = 0;
    for (int i = 0; i < bytes; ++i)
        v |= static_cast<Uint32>(data[offset + i]) << (8 * i);
    return bytes == 2 ? static_cast<Sint16>(v) : static_cast<Sint32>(v);
}

// SDL allocates (and clears) the size a header claims before it reads a
// single row; headers that claim more than 16 M pixels are left to the
// end-to-end test of a very large picture rather than to every fuzz run.
// A side of -2^31 always goes through: it has no positive counterpart, and
// classic SDL's loader keeps it as it is.
bool claims_too_much(const uint8_t* data, size_t size)
{
    const bool core = le(data, size, 14, 4) == 12;
    const Sint64 w = le(data, size, 18, core ? 2 : 4);
    const Sint64 h = le(data, size, core ? 20 : 22, core ? 2 : 4);
    constexpr Sint64 kMin32 = -(Sint64{1} << 31);
    if (w == kMin32 || h == kMin32)
        return false;
    return std::llabs(w) * std::llabs(h) > (Sint64{1} << 24);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static SDL_Surface* const fade_screen = screen_surface(480, 272);
    static SDL_Surface* const drift_screen = screen_surface(320, 240);

    if (claims_too_much(data, size))
        return 0;
    // As both programs take it: a picture of negative size counts as not loaded.
    SDL_Surface* picture = accept_picture(SDL_LoadBMP_RW(SDL_RWFromConstMem(data, static_cast<int>(size)), 1));
    if (picture == nullptr)
        return 0;
    SDL_RWops* again = SDL_RWFromConstMem(data, static_cast<int>(size));
    mend_palette(picture, again);
    SDL_RWclose(again);

    // The fader: the picture blitted to the screen, then two frames.
    SDL_FillRect(fade_screen, nullptr, 0);
    SDL_BlitSurface(picture, nullptr, fade_screen, nullptr);
    float weight = 1.0f;
    for (int frame = 0; frame < 2; ++frame) {
        add_to_pixels(fade_screen, 1);
        add_to_pixels(picture, 2);
        weight += 0.3f;
        blend_surfaces(fade_screen, picture, weight);
    }

    // The colour drift with the picture in all four places: seeding, then
    // two frames.
    screen = drift_screen;
    for (SDL_Surface*& source : source_images)
        source = picture;
    std::srand(static_cast<unsigned>(size));
    for (int x = 0; x < kCanvasWidth; ++x)
        for (int y = 0; y < kCanvasHeight; ++y)
            for (int ch = 0; ch < 3; ++ch) {
                const int k = std::rand() % kSourceImages;
                canvas[x][y][ch] = sample_image_pixel(source_images[k], x, y)[ch];
            }
    for (int frame = 0; frame < 2; ++frame)
        render_frame(screen);
    for (SDL_Surface*& source : source_images)
        source = nullptr;

    SDL_FreeSurface(picture);
    return 0;
}
