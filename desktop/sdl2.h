// What the layer asks of the SDL 2 that sdl12-compat runs on, through the
// window that sdl12-compat exports (SDL12COMPAT_GetWindow). Every call is
// false, doing nothing, under classic SDL, before a mode is set, and where
// sdl12-compat or SDL 2 lacks what it needs.
#pragma once

#include <SDL.h>

// After a mode is set: makes SDL 2's renderer for that screen enlarge it by
// the largest whole factor that fits its window, centred on black, instead
// of stretching it to fill (it keeps sdl12-compat's scaling method).
bool compat_enlarge_by_whole_factors();

// With SDL 2's software renderer, which draws into SDL 2's window surface and
// shows that: makes *view a surface over that memory, the window's size, its
// format in *format (4 bytes a pixel; other depths give false), for drawing
// the window directly. The view is valid until the window's size changes or
// SDL_Quit; call again before each use to see whether it moved.
bool compat_window_memory(SDL_Surface* view, SDL_PixelFormat* format);

// Whether SDL 2 has said, since the last call, that part of the window
// memory's window was uncovered and must be drawn again (SDL 2 does not
// draw it again itself). Watched from the first compat_window_memory.
bool compat_take_exposed();

// Shows these rectangles of the window memory (SDL_UpdateWindowSurfaceRects).
bool compat_show_window_memory(const SDL_Rect* rects, int count);

// Lets go of SDL 2 (at SDL_Quit, which may unload it).
void compat_release();
