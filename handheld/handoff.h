// The bundle's way back to the menu program (handoff.cpp), as the screen
// layer (layer.cpp) meets it.
#pragma once

#include <SDL.h>

// Called by the layer's SDL_FreeSurface for every surface the program
// frees: a picture freed right after it loaded is one the program refused.
void handoff_note_free(const SDL_Surface* surface);
