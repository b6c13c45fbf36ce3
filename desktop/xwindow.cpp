#include "xwindow.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <dlfcn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

bool x_error = false;

int note_error(Display*, XErrorEvent*)
{
    x_error = true;
    return 0;
}

// GLX_MESA_query_renderer's attribute: whether the renderer is a GPU's.
constexpr int kRendererAcceleratedMesa = 0x8186;

// x_gl_is_software's answer, in this process: 1 software, 0 a GPU or no
// answer. libGL is loaded by name, as SDL 2 loads it, so that the layer
// does not link it.
int query_software_gl()
{
    void* gl = dlopen("libGL.so.1", RTLD_NOW | RTLD_LOCAL);
    if (gl == nullptr)
        return 0;
    using QueryExtensions = const char* (*)(Display*, int);
    using GetProcAddress = void (*(*)(const unsigned char*))();
    using QueryRenderer = int (*)(Display*, int, int, int, unsigned int*);
    const auto query_extensions = reinterpret_cast<QueryExtensions>(dlsym(gl, "glXQueryExtensionsString"));
    const auto get_proc = reinterpret_cast<GetProcAddress>(dlsym(gl, "glXGetProcAddressARB"));
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr || query_extensions == nullptr || get_proc == nullptr)
        return 0;
    const int screen = DefaultScreen(display);
    const char* extensions = query_extensions(display, screen);
    if (extensions == nullptr || std::strstr(extensions, "GLX_MESA_query_renderer") == nullptr)
        return 0;
    const auto query_renderer = reinterpret_cast<QueryRenderer>(
        get_proc(reinterpret_cast<const unsigned char*>("glXQueryRendererIntegerMESA")));
    unsigned int accelerated = 1;
    if (query_renderer == nullptr || !query_renderer(display, screen, 0, kRendererAcceleratedMesa, &accelerated))
        return 0;
    return accelerated == 0 ? 1 : 0;
}

} // namespace

bool x_gl_is_software()
{
    const pid_t child = fork();
    if (child < 0)
        return false;
    if (child == 0) {
        alarm(5);  // a display that never answers ends the child, not the program
        _exit(query_software_gl() == 1 ? 0 : 1);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR)
            return false;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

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

bool x_cover_screen_without_manager()
{
    SDL_SysWMinfo wm;
    SDL_VERSION(&wm.version);
    if (SDL_GetWMInfo(&wm) != 1 || wm.subsystem != SDL_SYSWM_X11)
        return false;
    // Classic SDL draws in a window inside its managed one; sdl12-compat
    // names only the one.
    const Window window = wm.info.x11.wmwindow != 0 ? wm.info.x11.wmwindow : wm.info.x11.window;
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return false;
    x_error = false;
    XErrorHandler previous = XSetErrorHandler(note_error);
    // A window manager that follows the desktop conventions names its own
    // window on the root window.
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
    bool manager = false;
    if (check != None) {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, AnyPropertyType, &type, &format,
                               &count, &after, &data)
                == Success
            && data != nullptr) {
            manager = count > 0;
            XFree(data);
        }
    }
    bool covered = false;
    if (!manager) {
        const int screen = DefaultScreen(display);
        XMoveResizeWindow(display, window, 0, 0,
                          static_cast<unsigned>(DisplayWidth(display, screen)),
                          static_cast<unsigned>(DisplayHeight(display, screen)));
        XRaiseWindow(display, window);
        XSync(display, False);
        covered = !x_error;
    }
    XSetErrorHandler(previous);
    XCloseDisplay(display);
    return covered;
}
