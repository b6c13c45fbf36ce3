// The bundle's way back to the menu program, whatever happens. Linked into
// the bundle's programs with -Wl,--wrap=NAME for main, execl, fsync,
// SDL_RWFromFile and SDL_LoadBMP_RW (handheld/CMakeLists.txt): the calls
// come here first and go on to the real functions (__real_NAME).
//
// - Every hand-off (the program's own execl at its end, or the one below
//   after a failed start) first shuts SDL down when it still runs, as
//   driftfx leaves it: SDL's frame-buffer driver then puts the console back
//   into text mode and the keyboard into the mode it found, restores the
//   frame buffer's mode and closes its devices. The menu program inherits a
//   console as it was before the program started.
// - A failed start (main gives anything but 0, which it gives only when its
//   own hand-off failed): the reason goes to standard error and, where the
//   display came up, onto the display, in the font of fonts/default.sheet
//   (built in, since a failed start may well lack font.mxf), for
//   kReasonMilliseconds or until a button, a key or a quit request. Then
//   the hand-off; when that fails too, main's own result stands (-1, exit
//   status 255).
// - The reason is worked out from the program's picture loads: a file that
//   does not open, one that SDL's loader does not take, or a picture freed
//   right after it loaded (the program refused it); else from SDL's error
//   when SDL or its video mode did not start.
// - fsync: on Linux 2.4 (the F100/F200) a folder's fsync is followed by
//   sync(), which its FAT file system needs to write the folder's entries.
//
// Plain C++ without its runtime (no exceptions, no new, C headers only).
#include "handoff.h"

#include <errno.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include "font.h"
#include "handheld.h"
#include "message_font.h"
#include "text.h"

extern "C" {
int __real_main(int argc, char** argv);
int __real_fsync(int fd);
SDL_RWops* __real_SDL_RWFromFile(const char* file, const char* mode);
SDL_Surface* __real_SDL_LoadBMP_RW(SDL_RWops* source, int free_source);
}

namespace {

constexpr Uint32 kReasonMilliseconds = 5000;
constexpr Uint32 kPollMilliseconds = 20;
constexpr int kMaxReasons = 4;
constexpr int kReasonLength = 128;
constexpr int kNameLength = 64;
constexpr int kMaxArguments = 16;
constexpr int kMargin = 10;
constexpr int kLineHeight = 14;
constexpr const char* kRefused = "not a BMP picture that can be shown";

struct Start {
    char reasons[kMaxReasons][kReasonLength];
    int reason_count = 0;
    // The file that the last SDL_RWFromFile opened, until the load that
    // follows it; the picture that load gave, until the next tracked call.
    bool opened = false;
    char opened_name[kNameLength];
    const SDL_Surface* loaded = nullptr;
    char loaded_name[kNameLength];
};
Start start;

void add_reason(const char* format, ...)
{
    if (start.reason_count == kMaxReasons)
        return;
    va_list arguments;
    va_start(arguments, format);
    vsnprintf(start.reasons[start.reason_count++], kReasonLength, format, arguments);
    va_end(arguments);
}

void keep_name(char (&to)[kNameLength], const char* name)
{
    snprintf(to, sizeof to, "%s", name != nullptr ? name : "");
}

// SDL is shut down when it still runs: its frame-buffer driver then gives
// the console back as it found it.
void leave_sdl()
{
    if (SDL_WasInit(SDL_INIT_EVERYTHING) != 0)
        SDL_Quit();
}

int exec_menu(const char* path, char* const* arguments)
{
    leave_sdl();
    return execv(path, arguments);
}

const char* program_name(char** argv)
{
    if (argv == nullptr || argv[0] == nullptr)
        return "the program";
    const char* slash = strrchr(argv[0], '/');
    return slash != nullptr ? slash + 1 : argv[0];
}

// The display when it came up: SDL's screen (the panel's mode where the
// screen layer shows the program's screen by a copy).
SDL_Surface* display()
{
    return SDL_WasInit(SDL_INIT_VIDEO) != 0 ? SDL_GetVideoSurface() : nullptr;
}

BitmapFont* message_font()
{
    BitmapFont* font = static_cast<BitmapFont*>(malloc(sizeof(BitmapFont)));
    if (font == nullptr)
        return nullptr;
    font_create(font, kMessageFontWidth, kMessageFontHeight, 0);
    if (font->glyphs[0] == nullptr) {
        font_free(font);
        return nullptr;
    }
    for (int code = 0; code < kFontGlyphs; ++code)
        for (int column = 0; column < kMessageFontWidth; ++column)
            for (int row = 0; row < kMessageFontHeight; ++row)
                font->glyphs[code][column][row] = (kMessageFontRows[code][row] >> column) & 1;
    return font;
}

// Draws the text from row *y on, broken into lines at spaces so that no
// line is wider than the display (a word longer than a line is cut); *y
// moves below it.
void draw_lines(SDL_Surface* surface, const BitmapFont* font, Uint32 colour, const char* text, int* y)
{
    const int columns = (surface->w - 2 * kMargin) / kMessageFontWidth;
    if (columns < 1)
        return;
    const char* at = text;
    while (*at != 0 && *y + kMessageFontHeight <= surface->h) {
        int length = static_cast<int>(strlen(at));
        if (length > columns) {
            length = columns;
            while (length > 0 && at[length] != ' ')
                --length;
            if (length == 0)
                length = columns;
        }
        char line[kReasonLength];
        const int kept = length < static_cast<int>(sizeof line) - 1 ? length : static_cast<int>(sizeof line) - 1;
        memcpy(line, at, static_cast<size_t>(kept));
        line[kept] = 0;
        draw_text(surface, font, kMargin, *y, colour, line);
        *y += kLineHeight;
        at += length;
        while (*at == ' ')
            ++at;
    }
}

void show_reasons(SDL_Surface* surface, const char* name)
{
    BitmapFont* font = message_font();
    SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
    if (font != nullptr) {
        char title[kReasonLength];
        snprintf(title, sizeof title, "%s could not start:", name);
        int y = kMargin;
        draw_lines(surface, font, SDL_MapRGB(surface->format, 255, 64, 64), title, &y);
        y += kLineHeight / 2;
        const Uint32 white = SDL_MapRGB(surface->format, 255, 255, 255);
        for (int i = 0; i < start.reason_count; ++i)
            draw_lines(surface, font, white, start.reasons[i], &y);
        y += kLineHeight / 2;
        char way_back[kReasonLength];
        snprintf(way_back, sizeof way_back, "Back to the menu in %u seconds, or at any button.",
                 static_cast<unsigned>(kReasonMilliseconds / 1000));
        draw_lines(surface, font, SDL_MapRGB(surface->format, 160, 160, 160), way_back, &y);
        font_free(font);
    }
    SDL_UpdateRect(surface, 0, 0, 0, 0);
}

// Until a button, a key or a quit request, for kReasonMilliseconds at most.
// Joystick 0 is opened when the program did not, so that its buttons count;
// the events waiting from before are dropped.
void wait_for_button()
{
    if (SDL_WasInit(SDL_INIT_JOYSTICK) != 0 && SDL_NumJoysticks() > 0 && !SDL_JoystickOpened(0))
        SDL_JoystickOpen(0);
    SDL_JoystickEventState(SDL_ENABLE);
    const Uint32 from = SDL_GetTicks();
    while (SDL_GetTicks() - from < kReasonMilliseconds) {
        SDL_Event event;
        while (SDL_PollEvent(&event) != 0) {
            if (event.type == SDL_JOYBUTTONDOWN || event.type == SDL_KEYDOWN || event.type == SDL_QUIT)
                return;
        }
        SDL_Delay(kPollMilliseconds);
    }
}

void report_failed_start(const char* name)
{
    if (start.reason_count == 0) {
        const char* error = SDL_GetError();
        if (SDL_WasInit(SDL_INIT_VIDEO) == 0)
            add_reason("SDL did not start: %s", error != nullptr && *error != 0 ? error : "no reason given");
        else if (display() == nullptr)
            add_reason("no video mode: %s", error != nullptr && *error != 0 ? error : "no reason given");
        else
            add_reason("its start-up failed");
    }
    for (int i = 0; i < start.reason_count; ++i)
        fprintf(stderr, "%s could not start: %s\n", name, start.reasons[i]);
    SDL_Surface* surface = display();
    if (surface == nullptr)
        return;
    show_reasons(surface, name);
    wait_for_button();
}

bool on_linux_2_4()
{
    static int known = -1;
    if (known < 0) {
        struct utsname system;
        known = uname(&system) == 0 && strncmp(system.release, "2.4.", 4) == 0 ? 1 : 0;
    }
    return known == 1;
}

} // namespace

void handoff_note_free(const SDL_Surface* surface)
{
    if (surface != nullptr && surface == start.loaded)
        add_reason("%s: %s", start.loaded_name, kRefused);
    start.loaded = nullptr;
}

extern "C" {

int __wrap_main(int argc, char** argv)
{
    const int result = __real_main(argc, argv);
    if (result == 0)
        return result;
    report_failed_start(program_name(argv));
    chdir(kMenuDirectory);
    char* const arguments[] = {const_cast<char*>(kMenuProgram), nullptr};
    exec_menu(kMenuProgram, arguments);
    return result;
}

int __wrap_execl(const char* path, const char* argument, ...)
{
    char* arguments[kMaxArguments + 1];
    int count = 0;
    va_list list;
    va_start(list, argument);
    for (const char* next = argument; next != nullptr; next = va_arg(list, const char*)) {
        if (count == kMaxArguments) {
            va_end(list);
            errno = E2BIG;
            return -1;
        }
        arguments[count++] = const_cast<char*>(next);
    }
    va_end(list);
    arguments[count] = nullptr;
    return exec_menu(path, arguments);
}

int __wrap_fsync(int fd)
{
    const int result = __real_fsync(fd);
    struct stat info;
    if (on_linux_2_4() && fstat(fd, &info) == 0 && S_ISDIR(info.st_mode))
        sync();
    return result;
}

SDL_RWops* __wrap_SDL_RWFromFile(const char* file, const char* mode)
{
    SDL_RWops* stream = __real_SDL_RWFromFile(file, mode);
    const int error = errno;
    start.loaded = nullptr;
    start.opened = stream != nullptr;
    keep_name(start.opened_name, file);
    if (stream == nullptr && file != nullptr)
        add_reason("%s: %s", file, strerror(error));
    return stream;
}

// The programs load each picture right after opening its file (or, for a
// file whose headers they refuse, hand the loader no stream at all).
SDL_Surface* __wrap_SDL_LoadBMP_RW(SDL_RWops* source, int free_source)
{
    SDL_Surface* picture = __real_SDL_LoadBMP_RW(source, free_source);
    if (start.opened && picture == nullptr)
        add_reason("%s: %s", start.opened_name, kRefused);
    start.loaded = start.opened ? picture : nullptr;
    memcpy(start.loaded_name, start.opened_name, sizeof start.loaded_name);
    start.opened = false;
    return picture;
}

} // extern "C"
