#include "xwindow.h"

#include <X11/Xlib.h>

namespace {

bool x_error = false;

int note_error(Display*, XErrorEvent*)
{
    x_error = true;
    return 0;
}

} // namespace

bool x_window_size(unsigned long id, int* w, int* h)
{
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return false;
    // An id that names no window gives an X error, which must not end the
    // program (Xlib's own handler exits).
    x_error = false;
    XErrorHandler previous = XSetErrorHandler(note_error);
    XWindowAttributes attributes;
    const Status status = XGetWindowAttributes(display, static_cast<Window>(id), &attributes);
    XSync(display, False);
    XSetErrorHandler(previous);
    XCloseDisplay(display);
    if (status == 0 || x_error || attributes.width <= 0 || attributes.height <= 0)
        return false;
    *w = attributes.width;
    *h = attributes.height;
    return true;
}
