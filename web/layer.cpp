// The web layer, linked into both programs in the web build in place of the
// desktop layer. The programs' calls below come here first (-Wl,--wrap=...)
// and go on to SDL's own functions (__real_...):
//
// - SDL_UpdateRect shows what it updates of the screen in the page's canvas,
//   then gives the page the main thread until the next frame is due (the
//   desktop's FX_FPS rule, which the page sets from ?fps=); the program's own
//   loop carries on after that (ASYNCIFY).
// - SDL_PollEvent first hands SDL the keys and on-screen buttons that the
//   page collected, then takes at most one event as on the desktop, with the
//   desktop's key map.
// - each update offers the snapshots (tovi<N>.bmp) that appeared since the
//   last as downloads.
// - In driftfx, time() gives the page's seed (?seed=, else the clock), and
//   rand() and srand() are GNU libc's, so that the canvas is the desktop's.
#include <SDL.h>
#include <dirent.h>
#include <emscripten.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <set>
#include <string>
#include <vector>

#include "controls.h"
#include "glibc_rand.h"
#include "keys.h"
#include "pacing.h"

extern "C" {
// web/layer.js
void fx_present(const Uint8* rgba, int width, int height, int poll);
void fx_wait(double ms);
int fx_take_input(char* text, int size);
void fx_input_taken(int poll, int type, int which);
void fx_offer_file(const char* name);
void fx_seeded(unsigned seed);
}

namespace {

enum InputKind { kNoInput = 0, kKeyDown = 1, kKeyUp = 2, kButtonDown = 3, kButtonUp = 4 };

constexpr const char* kSeedVariable = "FX_SEED";

FramePacer pacer;
bool pacer_ready = false;
int polls = 0;

// The screen as the canvas shows it, 4 bytes a pixel.
std::vector<Uint8> shown;
int shown_width = 0;
int shown_height = 0;

// Colours of every 16-bit pixel value in the screen's format, as SDL_GetRGB
// gives them.
std::vector<Uint32> colours_16;
SDL_PixelFormat colours_format;

Uint32 rgba_of(Uint32 pixel, const SDL_PixelFormat* format)
{
    Uint8 rgba[4] = {0, 0, 0, 255};
    SDL_GetRGB(pixel, const_cast<SDL_PixelFormat*>(format), &rgba[0], &rgba[1], &rgba[2]);
    Uint32 value;
    std::memcpy(&value, rgba, 4);
    return value;
}

bool same_format(const SDL_PixelFormat& a, const SDL_PixelFormat& b)
{
    return a.BitsPerPixel == b.BitsPerPixel && a.Rmask == b.Rmask && a.Gmask == b.Gmask && a.Bmask == b.Bmask
           && a.Rloss == b.Rloss && a.Gloss == b.Gloss && a.Bloss == b.Bloss;
}

// Copies the rectangle of the screen into `shown` and shows it all.
void present(SDL_Surface* screen, int x, int y, int w, int h)
{
    if (screen->w != shown_width || screen->h != shown_height) {
        shown_width = screen->w;
        shown_height = screen->h;
        shown.assign(static_cast<size_t>(shown_width) * shown_height * 4, 0);
        for (size_t i = 3; i < shown.size(); i += 4)
            shown[i] = 255;
    }
    const SDL_PixelFormat* format = screen->format;
    const int bytes = format->BytesPerPixel;
    const bool table = bytes == 2 && format->palette == nullptr;
    if (table && (colours_16.empty() || !same_format(colours_format, *format))) {
        colours_16.resize(65536);
        for (Uint32 pixel = 0; pixel < 65536; ++pixel)
            colours_16[pixel] = rgba_of(pixel, format);
        colours_format = *format;
    }
    if (SDL_MUSTLOCK(screen) && SDL_LockSurface(screen) < 0)
        return;
    for (int row = y; row < y + h; ++row) {
        const Uint8* in = static_cast<const Uint8*>(screen->pixels) + row * screen->pitch + x * bytes;
        Uint32* out = reinterpret_cast<Uint32*>(&shown[(static_cast<size_t>(row) * shown_width + x) * 4]);
        if (table) {
            const Uint16* pixels = reinterpret_cast<const Uint16*>(in);
            for (int column = 0; column < w; ++column)
                out[column] = colours_16[pixels[column]];
            continue;
        }
        for (int column = 0; column < w; ++column, in += bytes) {
            Uint32 pixel = 0;
            std::memcpy(&pixel, in, bytes);  // little-endian
            out[column] = rgba_of(pixel, format);
        }
    }
    if (SDL_MUSTLOCK(screen))
        SDL_UnlockSurface(screen);
    fx_present(shown.data(), shown_width, shown_height, polls);
}

// Hands SDL what the page collected since the last poll, oldest first.
void push_page_input()
{
    char text[64];
    for (int kind; (kind = fx_take_input(text, sizeof text)) != kNoInput;) {
        SDL_Event event;
        std::memset(&event, 0, sizeof event);
        if (kind == kKeyDown || kind == kKeyUp) {
            char* key = std::strchr(text, ' ');
            if (key == nullptr)
                continue;
            *key++ = 0;
            event.type = kind == kKeyDown ? SDL_KEYDOWN : SDL_KEYUP;
            event.key.state = kind == kKeyDown ? SDL_PRESSED : SDL_RELEASED;
            event.key.keysym.sym = key_for_browser(text, key);
        } else {
            const int button = button_for_name(text);
            if (button < 0)
                continue;
            event.type = kind == kButtonDown ? SDL_JOYBUTTONDOWN : SDL_JOYBUTTONUP;
            event.jbutton.button = static_cast<Uint8>(button);
            event.jbutton.state = kind == kButtonDown ? SDL_PRESSED : SDL_RELEASED;
        }
        SDL_PushEvent(&event);
    }
}

// Snapshots (tovi<N>.bmp) that appeared in the program's folder since the
// last update are offered as downloads. driftfx writes each to a temporary
// file and then gives it its name, so a name that is there is complete.
std::set<std::string> offered;

void offer_new_snapshots()
{
    DIR* folder = opendir(".");
    if (folder == nullptr)
        return;
    while (const dirent* entry = readdir(folder)) {
        const std::string name = entry->d_name;
        if (name.size() > 8 && name.compare(0, 4, "tovi") == 0 && name.compare(name.size() - 4, 4, ".bmp") == 0
            && offered.insert(name).second)
            fx_offer_file(name.c_str());
    }
    closedir(folder);
}

// Emscripten's C library starts with a umask of 0777, so a program that
// gives its files the permissions fopen() would (0666 less the umask) makes
// files nobody may read, and the page could not offer them. The page's
// files start with the umask a desktop session has.
[[maybe_unused]] const mode_t desktop_umask = umask(022);

GlibcRandom random_state;
bool random_seeded = false;

} // namespace

extern "C" {

int __real_SDL_PollEvent(SDL_Event* event);
void __real_SDL_UpdateRect(SDL_Surface* surface, Sint32 x, Sint32 y, Uint32 w, Uint32 h);
time_t __real_time(time_t* out);

int __wrap_SDL_PollEvent(SDL_Event* event)
{
    push_page_input();
    ++polls;
    const int taken = __real_SDL_PollEvent(event);
    if (taken != 0 && event != nullptr) {
        present_key_as_button(event);
        if (event->type == SDL_JOYBUTTONDOWN || event->type == SDL_JOYBUTTONUP)
            fx_input_taken(polls, event->type, event->jbutton.button);
        else if (event->type == SDL_KEYDOWN || event->type == SDL_KEYUP)
            fx_input_taken(polls, event->type, event->key.keysym.sym);
    }
    return taken;
}

void __wrap_SDL_UpdateRect(SDL_Surface* surface, Sint32 x, Sint32 y, Uint32 w, Uint32 h)
{
    __real_SDL_UpdateRect(surface, x, y, w, h);
    offer_new_snapshots();
    // What SDL updates: the whole screen for a zero size, nothing for a
    // rectangle that does not fit.
    SDL_Surface* screen = SDL_GetVideoSurface();
    if (surface != nullptr && surface == screen) {
        if (w == 0)
            w = static_cast<Uint32>(screen->w);
        if (h == 0)
            h = static_cast<Uint32>(screen->h);
        if (x >= 0 && y >= 0 && static_cast<Sint64>(x) + w <= static_cast<Sint64>(screen->w)
            && static_cast<Sint64>(y) + h <= static_cast<Sint64>(screen->h))
            present(screen, x, y, static_cast<int>(w), static_cast<int>(h));
    }
    if (!pacer_ready) {
        // The page sets the variable from its address's ?fps=.
        pacer_init_from(&pacer, "fps", std::getenv(kFrameRateVariable));
        pacer_ready = true;
    }
    const long long now = static_cast<long long>(emscripten_get_now() * 1e6);
    const long long due = pacer_due(&pacer, now);
    fx_wait(static_cast<double>(due - now) / 1e6);
}

// The page's files live in memory, where there is nothing to flush; and
// Emscripten's fsync would suspend the program through ASYNCIFY from a
// place that cannot suspend (the snapshot's save).
int __wrap_fsync(int fd)
{
    (void)fd;
    return 0;
}

time_t __wrap_time(time_t* out)
{
    time_t now = __real_time(nullptr);
    if (const char* text = std::getenv(kSeedVariable); text != nullptr && *text != 0) {
        char* end = nullptr;
        errno = 0;
        const unsigned long long seed = std::strtoull(text, &end, 10);
        if (errno == 0 && end != text && *end == 0 && text[0] != '-' && seed <= 0xFFFFFFFFull)
            now = static_cast<time_t>(seed);
        else
            std::fprintf(stderr, "seed=%s is not a whole number from 0 to 4294967295; using the clock\n", text);
    }
    fx_seeded(static_cast<unsigned>(now));
    if (out != nullptr)
        *out = now;
    return now;
}

void __wrap_srand(unsigned seed)
{
    glibc_srand(&random_state, seed);
    random_seeded = true;
}

int __wrap_rand()
{
    if (!random_seeded)
        __wrap_srand(1);  // as the C library: rand() before srand() runs as after srand(1)
    return glibc_rand(&random_state);
}

} // extern "C"
