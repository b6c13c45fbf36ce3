// The colour-drift canvas: seeded once from four pictures, then advanced a
// frame at a time by smoothing with colour drift, blend-in of a picture and
// presenting on the screen.
#pragma once

#include <SDL.h>

constexpr int kCanvasColumns = 480;
constexpr int kCanvasRows = 272;
constexpr int kCanvasWidth = 320;   // the part the passes use
constexpr int kCanvasHeight = 240;
constexpr int kSourceImages = 4;

// canvas[x][y][channel]: red, green, blue; byte 3 is never touched.
// Aligned to the data cache's 32-byte lines.
alignas(32) extern Uint8 canvas[kCanvasColumns][kCanvasRows][4];
// Loaded from img1.bmp .. img4.bmp; null where a load failed.
extern SDL_Surface* source_images[kSourceImages];
// Which channel rises in the smoothing pass; tested in this order.
extern int drift_red;
extern int drift_green;
extern int drift_blue;
extern float blend_weight;
// The program's screen; present_canvas maps colours with its format.
extern SDL_Surface* screen;

// Loads img1.bmp .. img4.bmp into source_images, in that order; true when
// all four loaded.
bool load_source_images();

// Seeds the random generator with seed, then fills every used cell from the
// source_images, three rand() calls a cell (red, green, blue), each picking
// the picture its channel is sampled from.
void seed_canvas(unsigned seed);

// The program's load-and-seed pass: load_source_images, then, only when all
// four pictures loaded, seed_canvas with time(NULL).
void load_images_and_seed();

// Red, green, blue of pixel (x, y) of the picture in a buffer that the next
// call overwrites. A picture that is not 24-bit gives its colour through its
// palette or, without one, by get_colour's widening of its masks; a pixel
// outside the picture reads as 0,0,0; a failed lock leaves the buffer as it
// was.
const Uint8* sample_image_pixel(SDL_Surface* picture, int x, int y);

// 2 x 2 mean with the drift of the first flag equal to 1; column 319 and row
// 239 are read but not written.
void smooth_and_drift();

// Adds the picture into the canvas in single precision with blend_weight.
void blend_in_image(SDL_Surface* picture);

// Draws the canvas on the target, clipped to both the target and the canvas,
// in colours mapped for screen (for the target itself while screen is null).
// A null target draws nothing.
void present_canvas(SDL_Surface* target);

// One frame: smoothing, blend-in of a picture chosen by one rand(), present.
// Where render_frame_fits_one_pass says so, the same cells and pixels come
// from one pass instead.
void render_frame(SDL_Surface* target);

// True when render_frame can make its frame with the picture in one pass,
// with the same result and the same calls: a drift flag equal to 1,
// blend_weight 1.0, a picture in the BMP loader's 24-bit format of at least
// 320 x 240 that needs no locking, and a 320 x 240, 16-bit target whose
// colours are mapped for a 5-6-5 format without alpha.
bool render_frame_fits_one_pass(const SDL_Surface* target, const SDL_Surface* picture);
