// The size of an X window that another program made, for drawing into it.
#pragma once

// True, with the window's width and height, when the X display named by
// DISPLAY has a window of that id; false (and nothing said) otherwise.
bool x_window_size(unsigned long id, int* w, int* h);
