// The effects' frames without a window, drawn by the programs' own passes on
// plain 16-bit 5-6-5 surfaces as the programs get them: for the recorder
// and for menuart. The pictures are read from the working folder.
#pragma once

#include <SDL.h>

#include <string>

#include "image.h"

// One run of fadefx or driftfx, from its start-up to the frame last drawn.
struct EffectRun {
    bool fader = false;
    SDL_Surface* screen = nullptr;
    SDL_Surface* picture = nullptr;  // fadefx
    float fade_weight = 1.0f;        // fadefx
};

// Starts the effect ("fadefx" with its picture, or "driftfx", whose canvas
// is seeded with `seed` where the program seeds it with the clock) as the
// program does before its first frame. False, with the reason in *error,
// when a picture does not load; effect_finish releases the run anyway.
bool effect_start(const std::string& effect, long long seed, const std::string& picture, EffectRun* run,
                  std::string* error);

// Draws the next frame on run->screen.
void effect_step(EffectRun* run);

// The screen as 8-bit colours, widened as the programs widen 5-6-5 (the same
// under both SDL implementations).
void effect_frame(const EffectRun& run, fxtest::Picture* frame);

void effect_finish(EffectRun* run);
