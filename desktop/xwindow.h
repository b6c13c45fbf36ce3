// What the layer asks the X display directly: the size of a window that
// another program made, for drawing into it, and whether its OpenGL is drawn
// by the processor.
#pragma once

// True, with the window's width and height, when the X display named by
// DISPLAY has a window of that id; false (and nothing said) otherwise.
bool x_window_size(unsigned long id, int* w, int* h);

// True when the X display named by DISPLAY draws OpenGL with a software
// rasteriser, as Mesa's GLX_MESA_query_renderer reports it (renderer 0 of the
// default screen not accelerated: llvmpipe, softpipe, swrast); false where it
// reports a GPU, where there is no display, no libGL.so.1 or no such report.
// Asked in a child process (at most 5 s), so that the GL driver's threads and
// memory stay out of the program.
bool x_gl_is_software();

// Where no window manager runs on the X display named by DISPLAY (none
// announces itself on the root window), moves and sizes SDL's window (as
// SDL_GetWMInfo names it) to cover the whole screen and raises it, as a
// window manager does for a fullscreen window; true when it did. With a
// window manager, or without an X window from SDL, does nothing.
bool x_cover_screen_without_manager();
