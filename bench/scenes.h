// The two programs' surfaces and frames at their real sizes, and the plain
// loops that compute the same frames over contiguous arrays. Shared by the
// benchmarks (fx_bench) and the instruction-count driver (fx_frames).
#pragma once

#include <SDL.h>

#include <string>

#include "files.h"
#include "font.h"
#include "surfaces.h"

namespace fxbench {

constexpr int kFaderWidth = 480;
constexpr int kFaderHeight = 272;
constexpr int kDriftWidth = 320;
constexpr int kDriftHeight = 240;

// fxtest::screen565, for the scenes' plain pointers.
SDL_Surface* make_screen(int w, int h);
// fxtest::picture_bgr24 filled with a fixed pseudo-random pattern.
SDL_Surface* make_picture(int w, int h, unsigned seed);

// fadefx: its screen and picture, blitted as at start-up, and its weight.
struct FaderScene {
    SDL_Surface* screen = nullptr;
    SDL_Surface* picture = nullptr;
    float weight = 1.0f;
};
void fader_setup(FaderScene* scene);
void fader_frame(FaderScene* scene);  // fade_frame on the scene
// The same frame by the separate passes, as fade_frame ran it before it
// became one pass: add_to_pixels(screen, 1), add_to_pixels(picture, 2), the
// weight step, blend_surfaces.
void fader_passes_frame(FaderScene* scene);
void fader_teardown(FaderScene* scene);

// driftfx: sets screen and source_images to fresh surfaces and seeds the
// canvas from them with seed 1 (as load_images_and_seed does, without the
// files and the clock).
void drift_setup();
void drift_frame();  // render_frame(screen)
// The same frame by the separate passes, as render_frame ran it before it
// became one pass: smooth_and_drift, blend_in_image of a picture chosen by
// rand(), present_canvas.
void drift_passes_frame();
void drift_teardown();

// The plain loops: the same frames over plain arrays with the same per-pixel
// arithmetic, started from the same pictures.
void plain_fader_setup(const FaderScene& scene);
void plain_fader_frame();
void plain_drift_setup();
void plain_drift_frame();

// Writes img1.bmp .. img4.bmp (320 x 240, 24-bit) into the folder.
bool write_drift_pictures(const std::string& folder);
// Writes an 8 x 10 font with ink on every printable glyph.
bool write_test_font(const std::string& path);

} // namespace fxbench
