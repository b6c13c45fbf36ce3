// The picture fader's two pixel passes and its frame.
#pragma once

#include <SDL.h>

// What the fader's weight grows by each frame, in single precision.
constexpr float kFadeWeightStep = 0.3f;

// Adds n to the raw value of every pixel, in place; each pixel wraps at its
// own width (a 24-bit pixel is one little-endian 24-bit number).
void add_to_pixels(SDL_Surface* surface, int n);

// Rewrites every target pixel, channel by channel, as the low 8 bits of
// S + P x weight in single precision, where S is the target's colour bytes
// (0,0,0 unless the target is 24-bit) and P the source's colour at the same
// coordinates (0,0,0 outside the source or when it cannot be locked).
void blend_surfaces(SDL_Surface* target, SDL_Surface* source, float weight);

// One frame of the fader, as its main loop runs it: add_to_pixels(screen, 1),
// add_to_pixels(picture, 2), *weight = *weight + kFadeWeightStep, then
// blend_surfaces(screen, picture, *weight). Where fade_frame_fits_one_pass
// says so, the same pixels come from one row-by-row pass instead.
void fade_frame(SDL_Surface* screen, SDL_Surface* picture, float* weight);

// True when fade_frame can make its frame in one pass with the same result
// and the same calls: two distinct software surfaces that need no locking, a
// 16-bit screen without a palette (its +1 is overwritten by the blend, which
// does not read it), a picture in the BMP loader's 24-bit format at least as
// large as the screen, and 16-bit-aligned screen rows.
bool fade_frame_fits_one_pass(const SDL_Surface* screen, const SDL_Surface* picture);
