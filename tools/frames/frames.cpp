/*
 * Runs one of two effects frame by frame on an off-screen surface and reads the result back as
 * 8-bit colours. effect_start makes the screen and loads the pictures, then each effect_step draws
 * one frame that effect_frame can copy out. effect_finish ends the run and also clears the globals
 * screen and source_images, so two runs must not overlap.
 */
#include "frames.h"

#include <cstring>

#include "canvas.h"
#include "fader.h"
#include "picture.h"
#include "pixel.h"

namespace {

constexpr int kFadeWidth = 480;
constexpr int kFadeHeight = 272;

SDL_Surface* make_screen(int w, int h)
{
    return SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, 16, 0xF800, 0x07E0, 0x001F, 0);
}

} // namespace

bool effect_start(const std::string& effect, long long seed, const std::string& picture, EffectRun* run,
                  std::string* error)
{
    run->fader = effect == "fadefx";
    if (run->fader) {
        run->screen = make_screen(kFadeWidth, kFadeHeight);
        run->picture = load_picture(picture.c_str());
        if (run->picture == nullptr) {
            *error = "cannot load the picture " + picture;
            return false;
        }
        if (run->screen == nullptr)
            return false;
        // The blit converts the picture to 5-6-5 and clips it to 480 x 272 without scaling.
        SDL_BlitSurface(run->picture, nullptr, run->screen, nullptr);
        return true;
    }
    run->screen = make_screen(kCanvasWidth, kCanvasHeight);
    if (run->screen == nullptr)
        return false;
    // The global only borrows the surface; run owns it, and effect_finish frees it once.
    screen = run->screen;
    if (!load_source_images()) {
        *error = "driftfx needs img1.bmp to img4.bmp in this folder";
        return false;
    }
    seed_canvas(static_cast<unsigned>(seed));
    return true;
}

void effect_step(EffectRun* run)
{
    if (run->fader)
        fade_frame(run->screen, run->picture, &run->fade_weight);
    else
        render_frame(run->screen);
}

void effect_frame(const EffectRun& run, fxtest::Picture* frame)
{
    SDL_Surface* surface = run.screen;
    frame->w = surface->w;
    frame->h = surface->h;
    frame->pixels.resize(static_cast<size_t>(surface->w) * surface->h);
    if (SDL_MUSTLOCK(surface))
        SDL_LockSurface(surface);
    const Uint8 bytes = surface->format->BytesPerPixel;
    // The programs' widening of the 5-6-5 channels rather than SDL_GetRGB,
    // whose rule differs between the two SDL implementations.
    const Widening widening = make_widening(surface->format);
    for (int y = 0; y < surface->h; ++y)
        for (int x = 0; x < surface->w; ++x) {
            // pitch counts bytes and can exceed w * bytes through row padding, so rows are found
            // by pitch.
            const Uint8* p = static_cast<const Uint8*>(surface->pixels) + y * surface->pitch + x * bytes;
            // Zeroed because the copy fills only part of its four bytes.
            Uint32 raw = 0;
            std::memcpy(&raw, p, bytes);  // the screens are 16-bit: two bytes, little-endian host
            fxtest::Rgb& out = frame->pixels[static_cast<size_t>(y) * surface->w + x];
            out = fxtest::Rgb{widen(raw, widening.red), widen(raw, widening.green), widen(raw, widening.blue)};
        }
    if (SDL_MUSTLOCK(surface))
        SDL_UnlockSurface(surface);
}

void effect_finish(EffectRun* run)
{
    // Entries still null after a start that failed are fine, as SDL_FreeSurface ignores null;
    // clearing each pointer prevents a second free.
    for (SDL_Surface*& picture : source_images) {
        SDL_FreeSurface(picture);
        picture = nullptr;
    }
    SDL_FreeSurface(run->picture);
    SDL_FreeSurface(run->screen);
    run->picture = nullptr;
    run->screen = nullptr;
    screen = nullptr;
}
