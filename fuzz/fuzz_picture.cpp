// Any bytes as a BMP picture, loaded as the programs load it (load_picture:
// the header checked against the file's size, then SDL's loader); what loads goes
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
    return bytes == 2 ? static_cast<Uint16>(v) : static_cast<Sint32>(v);
}

// The pixels the header claims, as SDL's loader would allocate them.
Sint64 claimed_pixels(const uint8_t* data, size_t size)
{
    const bool core = le(data, size, 14, 4) == 12;
    const Sint64 w = le(data, size, 18, core ? 2 : 4);
    const Sint64 h = le(data, size, core ? 20 : 22, core ? 2 : 4);
    return std::llabs(w) * std::llabs(h);
}

// A file refused for a missing header, a size of 0 or less, or rows it does
// not hold is one that SDL's own loader refuses too (or gives a picture
// accept_picture refuses): checked wherever that loader's allocation stays
// small. The ceiling and the run-length rule refuse some files SDL loads, by
// design. A pixel offset of 2^31 or more is refused as SDL refuses it from
// a file; classic SDL's memory stream, which this target loads from, takes
// the seek there (an int, so before the start) to its first byte instead.
// sdl12-compat reads an info header that the file cuts short as zeros from
// where it ends, and can load such a file; classic SDL refuses it, and so do
// the programs.
void expect_sdl_refuses_too(const uint8_t* data, size_t size)
{
    const BmpClaim claim = check_bmp_claims(data, size, size);
    const SDL_version* sdl = SDL_Linked_Version();
    const bool compat = sdl->major == 1 && sdl->minor == 2 && sdl->patch >= 50;
    if (claim == BmpClaim::OverCeiling || claim == BmpClaim::RunsTooShort || (claim == BmpClaim::NoHeader && compat)
        || claimed_pixels(data, size) > (Sint64{1} << 24) || le(data, size, 10, 4) < 0)
        return;
    SDL_Surface* by_sdl = accept_picture(SDL_LoadBMP_RW(SDL_RWFromConstMem(data, static_cast<int>(size)), 1));
    if (by_sdl != nullptr)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static SDL_Surface* const fade_screen = screen_surface(480, 272);
    static SDL_Surface* const drift_screen = screen_surface(320, 240);

    // As both programs load it: its header checked against its size first.
    SDL_Surface* picture = load_picture(SDL_RWFromConstMem(data, static_cast<int>(size)));
    if (picture == nullptr) {
        expect_sdl_refuses_too(data, size);
        return 0;
    }
    SDL_RWops* again = SDL_RWFromConstMem(data, static_cast<int>(size));
    mend_palette(picture, again);
    SDL_RWclose(again);

    // The fader: the picture blitted to the screen, then two frames.
    SDL_FillRect(fade_screen, nullptr, 0);
    SDL_BlitSurface(picture, nullptr, fade_screen, nullptr);
    float weight = 1.0f;
    for (int frame = 0; frame < 2; ++frame)
        fade_frame(fade_screen, picture, &weight);

    // The colour drift with the picture in all four places: seeding, then
    // two frames.
    screen = drift_screen;
    for (SDL_Surface*& source : source_images)
        source = picture;
    seed_canvas(static_cast<unsigned>(size));
    for (int frame = 0; frame < 2; ++frame)
        render_frame(screen);
    for (SDL_Surface*& source : source_images)
        source = nullptr;

    SDL_FreeSurface(picture);
    return 0;
}
