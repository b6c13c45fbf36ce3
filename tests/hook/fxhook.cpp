// A library preloaded into the real programs by the end-to-end tests. It
// scripts input, can make start-up fail, records the calls that matter to the
// tests in a log, dumps the screen at chosen updates, fixes time(), and
// records the hand-off to the menu program (chdir to /usr/gp2x, execl)
// instead of running it.
//
// Environment:
//   FXHOOK_LOG       file that receives one line per recorded call
//   FXHOOK_FAIL      "init" (SDL_Init gives -1) or "video" (no video mode)
//   FXHOOK_EVENTS    "N:ev+ev;M:ev": before poll N (from 1) push these events
//                    into SDL's own queue; ev is key, keyup (F12, a key the
//                    desktop controls leave unmapped), quit, motion, axis,
//                    jd<button> (press) or ju<button> (release)
//   FXHOOK_MAX_POLLS after this many polls the process ends with status 98
//   FXHOOK_DUMP      folder for screen dumps, update<N>.raw
//   FXHOOK_DUMP_AT   comma-separated update numbers to dump (from 1), or all
//   FXHOOK_TIME      the value that time() gives
//   FXHOOK_FREES     when set, the free() calls that the program makes
//                    itself (on its main thread, outside hooked calls) are
//                    counted, and each run of them shows in the log as one
//                    line "free N" before the next recorded call or at exit
//   FXHOOK_STAMPS    file that receives the monotonic clock in nanoseconds
//                    at each screen update, one line each, and a line
//                    "sleep" for each clock_nanosleep the program makes
//   FXHOOK_FAULT     a fault for a stretch of polls (faults.cpp)
//
// Of the file system the log shows the syncs that make names last: fsync()
// of a folder ("fsync folder -> RESULT"), of a file under a name that is not
// hidden ("fsync NAME -> RESULT") and sync(), which is recorded instead of
// made (nothing that a test reads depends on the disk).
//
// Calls that SDL makes to itself are not recorded: only the outermost hooked
// call of a thread is.
#include <SDL.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace {

thread_local int depth = 0;

struct Outer {
    bool outermost;
    Outer() : outermost(depth == 0) { ++depth; }
    ~Outer() { --depth; }
};

template <typename F>
F real(const char* name)
{
    void* symbol = dlsym(RTLD_NEXT, name);
    if (symbol == nullptr) {
        std::fprintf(stderr, "fxhook: no %s\n", name);
        _exit(97);
    }
    return reinterpret_cast<F>(symbol);
}

const char* env(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr && *value != 0 ? value : nullptr;
}

// Set up by the constructor below; until then no free() is counted, so
// frees during the loader's start-up touch nothing of ours.
bool count_frees = false;
pthread_t main_thread;
long pending_frees = 0;

void write_line(const char* path, const char* line, size_t n)
{
    const int fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    ssize_t written = write(fd, line, n);
    (void)written;
    close(fd);
}

void flush_frees(const char* path)
{
    if (pending_frees == 0)
        return;
    char line[32];
    const int n = std::snprintf(line, sizeof line, "free %ld\n", pending_frees);
    pending_frees = 0;
    if (n > 0)
        write_line(path, line, static_cast<size_t>(n));
}

void record(const char* format, ...)
{
    const char* path = env("FXHOOK_LOG");
    if (path == nullptr)
        return;
    flush_frees(path);
    char line[512];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(line, sizeof line - 1, format, args);
    va_end(args);
    if (n < 0)
        return;
    if (n > static_cast<int>(sizeof line) - 2)
        n = sizeof line - 2;
    line[n++] = '\n';
    write_line(path, line, static_cast<size_t>(n));
}

void count_free(const void* pointer)
{
    if (count_frees && pointer != nullptr && depth == 0 && pthread_equal(pthread_self(), main_thread))
        ++pending_frees;
}

// In a program built with AddressSanitizer its runtime comes first in the
// process and its free() is the one called, not ours; its free hook sees the
// same calls instead.
void sanitizer_malloc_hook(const volatile void*, size_t) {}
void sanitizer_free_hook(const volatile void* pointer)
{
    count_free(const_cast<const void*>(pointer));
}
using InstallHooks = int (*)(void (*)(const volatile void*, size_t), void (*)(const volatile void*));

__attribute__((constructor)) void start_counting()
{
    main_thread = pthread_self();
    count_frees = env("FXHOOK_FREES") != nullptr;
    if (count_frees) {
        void* install = dlsym(RTLD_DEFAULT, "__sanitizer_install_malloc_and_free_hooks");
        if (install != nullptr)
            reinterpret_cast<InstallHooks>(install)(sanitizer_malloc_hook, sanitizer_free_hook);
    }
}

__attribute__((destructor)) void flush_at_exit()
{
    const char* path = env("FXHOOK_LOG");
    if (path != nullptr)
        flush_frees(path);
}

void stamp_update()
{
    const char* path = env("FXHOOK_STAMPS");
    if (path == nullptr)
        return;
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    char line[32];
    const int n = std::snprintf(line, sizeof line, "%lld\n", static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
    if (n > 0)
        write_line(path, line, static_cast<size_t>(n));
}

SDL_Surface* video_surface = nullptr;
int polls = 0;
int updates = 0;

bool parse_event(const std::string& word, SDL_Event* event)
{
    std::memset(event, 0, sizeof *event);
    if (word == "key" || word == "keyup") {
        event->type = word == "key" ? SDL_KEYDOWN : SDL_KEYUP;
        event->key.state = word == "key" ? SDL_PRESSED : SDL_RELEASED;
        event->key.keysym.sym = SDLK_F12;
        return true;
    }
    if (word == "quit") {
        event->type = SDL_QUIT;
        return true;
    }
    if (word == "motion") {
        event->type = SDL_MOUSEMOTION;
        return true;
    }
    if (word == "axis") {
        event->type = SDL_JOYAXISMOTION;
        event->jaxis.value = 1000;
        return true;
    }
    if (word.size() > 2 && (word.compare(0, 2, "jd") == 0 || word.compare(0, 2, "ju") == 0)) {
        const bool down = word[1] == 'd';
        event->type = down ? SDL_JOYBUTTONDOWN : SDL_JOYBUTTONUP;
        event->jbutton.which = 0;
        event->jbutton.button = static_cast<Uint8>(std::atoi(word.c_str() + 2));
        event->jbutton.state = down ? SDL_PRESSED : SDL_RELEASED;
        return true;
    }
    std::fprintf(stderr, "fxhook: unknown event %s\n", word.c_str());
    _exit(97);
}

// The events that the script puts in the queue before the given poll.
std::vector<SDL_Event> scripted_events(int poll)
{
    std::vector<SDL_Event> events;
    const char* script = env("FXHOOK_EVENTS");
    if (script == nullptr)
        return events;
    std::string text = script;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(';', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string entry = text.substr(start, end - start);
        start = end + 1;
        const size_t colon = entry.find(':');
        if (colon == std::string::npos || std::atoi(entry.c_str()) != poll)
            continue;
        size_t word_start = colon + 1;
        while (word_start <= entry.size()) {
            size_t word_end = entry.find('+', word_start);
            if (word_end == std::string::npos)
                word_end = entry.size();
            SDL_Event event;
            if (parse_event(entry.substr(word_start, word_end - word_start), &event))
                events.push_back(event);
            word_start = word_end + 1;
        }
    }
    return events;
}

bool dump_wanted(int update)
{
    const char* list = env("FXHOOK_DUMP_AT");
    if (env("FXHOOK_DUMP") == nullptr || list == nullptr)
        return false;
    if (std::strcmp(list, "all") == 0)
        return true;
    std::string text = std::string(",") + list + ",";
    return text.find("," + std::to_string(update) + ",") != std::string::npos;
}

// update<N>.raw: width, height, bits per pixel and pitch as four native
// 32-bit numbers, then the rows of the surface, pitch bytes each.
void dump_surface(SDL_Surface* surface, int update)
{
    const std::string path = std::string(env("FXHOOK_DUMP")) + "/update" + std::to_string(update) + ".raw";
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return;
    const Uint32 header[4] = {static_cast<Uint32>(surface->w), static_cast<Uint32>(surface->h),
                              surface->format->BitsPerPixel, surface->pitch};
    std::fwrite(header, sizeof header, 1, file);
    if (SDL_MUSTLOCK(surface))
        SDL_LockSurface(surface);
    std::fwrite(surface->pixels, surface->pitch, static_cast<size_t>(surface->h), file);
    if (SDL_MUSTLOCK(surface))
        SDL_UnlockSurface(surface);
    std::fclose(file);
}

// In desktop builds the program draws on a screen of the desktop layer's
// (desktop/wrap.cpp), which the executable names through this function.
SDL_Surface* program_screen()
{
    using Screen = SDL_Surface* (*)();
    static const Screen screen = reinterpret_cast<Screen>(dlsym(RTLD_DEFAULT, "desktop_program_screen"));
    return screen != nullptr ? screen() : nullptr;
}

const char* describe(SDL_Surface* surface)
{
    static char text[64];
    if (surface == nullptr)
        return "null";
    if (surface == video_surface || surface == program_screen())
        return "screen";
    std::snprintf(text, sizeof text, "%dx%dx%d", surface->w, surface->h, surface->format->BitsPerPixel);
    return text;
}

} // namespace

void fxhook_faults_before_poll(int poll);
bool fxhook_fault(const char* kind);

extern "C" {

// The desktop layer's frame pacing sleeps here; the pacing test counts it.
int clock_nanosleep(clockid_t clock, int flags, const timespec* request, timespec* remain)
{
    if (const char* path = env("FXHOOK_STAMPS"))
        write_line(path, "sleep\n", 6);
    return real<int (*)(clockid_t, int, const timespec*, timespec*)>("clock_nanosleep")(clock, flags, request,
                                                                                         remain);
}

void __libc_free(void* pointer);

void free(void* pointer) noexcept
{
    count_free(pointer);
    __libc_free(pointer);
}

int SDL_Init(Uint32 flags)
{
    Outer outer;
    const char* fail = env("FXHOOK_FAIL");
    if (outer.outermost && fail != nullptr && std::strcmp(fail, "init") == 0) {
        record("SDL_Init 0x%x -> -1", flags);
        return -1;
    }
    const int result = real<int (*)(Uint32)>("SDL_Init")(flags);
    if (outer.outermost)
        record("SDL_Init 0x%x -> %d", flags, result);
    return result;
}

SDL_Surface* SDL_SetVideoMode(int width, int height, int bpp, Uint32 flags)
{
    Outer outer;
    const char* fail = env("FXHOOK_FAIL");
    if (outer.outermost && fail != nullptr && std::strcmp(fail, "video") == 0) {
        record("SDL_SetVideoMode %d %d %d 0x%x -> null", width, height, bpp, flags);
        return nullptr;
    }
    SDL_Surface* surface = real<SDL_Surface* (*)(int, int, int, Uint32)>("SDL_SetVideoMode")(width, height, bpp, flags);
    if (outer.outermost) {
        video_surface = surface;
        record("SDL_SetVideoMode %d %d %d 0x%x -> %s", width, height, bpp, flags, surface ? "ok" : "null");
    }
    return surface;
}

int SDL_ShowCursor(int toggle)
{
    Outer outer;
    if (outer.outermost)
        record("SDL_ShowCursor %d", toggle);
    return real<int (*)(int)>("SDL_ShowCursor")(toggle);
}

SDL_Joystick* SDL_JoystickOpen(int index)
{
    Outer outer;
    SDL_Joystick* joystick = real<SDL_Joystick* (*)(int)>("SDL_JoystickOpen")(index);
    if (outer.outermost)
        record("SDL_JoystickOpen %d -> %s", index, joystick ? "handle" : "null");
    return joystick;
}

int SDL_JoystickEventState(int state)
{
    Outer outer;
    if (outer.outermost)
        record("SDL_JoystickEventState %d", state);
    return real<int (*)(int)>("SDL_JoystickEventState")(state);
}

void SDL_JoystickClose(SDL_Joystick* joystick)
{
    Outer outer;
    if (outer.outermost)
        record("SDL_JoystickClose %s", joystick ? "handle" : "null");
    real<void (*)(SDL_Joystick*)>("SDL_JoystickClose")(joystick);
}

SDL_Surface* SDL_LoadBMP_RW(SDL_RWops* source, int free_source)
{
    Outer outer;
    SDL_Surface* surface = real<SDL_Surface* (*)(SDL_RWops*, int)>("SDL_LoadBMP_RW")(source, free_source);
    if (outer.outermost)
        record("SDL_LoadBMP_RW %d -> %s", free_source, describe(surface));
    return surface;
}

int SDL_SaveBMP_RW(SDL_Surface* surface, SDL_RWops* destination, int free_destination)
{
    Outer outer;
    const int result = real<int (*)(SDL_Surface*, SDL_RWops*, int)>("SDL_SaveBMP_RW")(surface, destination, free_destination);
    if (outer.outermost)
        record("SDL_SaveBMP_RW %s %s %d", describe(surface), destination ? "stream" : "null", free_destination);
    return result;
}

int SDL_UpperBlit(SDL_Surface* source, SDL_Rect* source_rect, SDL_Surface* target, SDL_Rect* target_rect)
{
    Outer outer;
    if (outer.outermost)
        record("SDL_BlitSurface %s %s", describe(source), describe(target));
    return real<int (*)(SDL_Surface*, SDL_Rect*, SDL_Surface*, SDL_Rect*)>("SDL_UpperBlit")(source, source_rect, target, target_rect);
}

int SDL_FillRect(SDL_Surface* surface, SDL_Rect* rect, Uint32 colour)
{
    Outer outer;
    if (outer.outermost)
        record("SDL_FillRect %s %s 0x%x", describe(surface), rect ? "rect" : "all", colour);
    return real<int (*)(SDL_Surface*, SDL_Rect*, Uint32)>("SDL_FillRect")(surface, rect, colour);
}

int SDL_PollEvent(SDL_Event* event)
{
    Outer outer;
    if (!outer.outermost)
        return real<int (*)(SDL_Event*)>("SDL_PollEvent")(event);
    ++polls;
    const char* limit = env("FXHOOK_MAX_POLLS");
    if (polls > (limit ? std::atoi(limit) : 2000)) {
        record("fxhook poll limit");
        _exit(98);
    }
    fxhook_faults_before_poll(polls);
    for (SDL_Event& pushed : scripted_events(polls))
        SDL_PushEvent(&pushed);
    const int taken = real<int (*)(SDL_Event*)>("SDL_PollEvent")(event);
    if (taken == 0)
        record("SDL_PollEvent %d -> none", polls);
    else if (event != nullptr && (event->type == SDL_JOYBUTTONDOWN || event->type == SDL_JOYBUTTONUP))
        record("SDL_PollEvent %d -> %d/%d", polls, event->type, event->jbutton.button);
    else
        record("SDL_PollEvent %d -> %d", polls, event ? event->type : -1);
    return taken;
}

void SDL_UpdateRect(SDL_Surface* surface, Sint32 x, Sint32 y, Uint32 w, Uint32 h)
{
    Outer outer;
    if (outer.outermost) {
        ++updates;
        record("SDL_UpdateRect %d %d %d %u %u", updates, x, y, w, h);
        stamp_update();
        if (surface != nullptr && dump_wanted(updates))
            dump_surface(surface, updates);
    }
    real<void (*)(SDL_Surface*, Sint32, Sint32, Uint32, Uint32)>("SDL_UpdateRect")(surface, x, y, w, h);
}

void SDL_Delay(Uint32 ms)
{
    Outer outer;
    if (outer.outermost)
        record("SDL_Delay %u", ms);
    real<void (*)(Uint32)>("SDL_Delay")(ms);
}

void SDL_FreeSurface(SDL_Surface* surface)
{
    Outer outer;
    if (outer.outermost)
        record("SDL_FreeSurface %s", describe(surface));
    real<void (*)(SDL_Surface*)>("SDL_FreeSurface")(surface);
}

void SDL_Quit(void)
{
    Outer outer;
    if (outer.outermost)
        record("SDL_Quit");
    real<void (*)()>("SDL_Quit")();
}

void srand(unsigned seed)
{
    Outer outer;
    record("srand %u", seed);
    real<void (*)(unsigned)>("srand")(seed);
}

time_t time(time_t* out)
{
    const char* fixed = env("FXHOOK_TIME");
    if (fixed == nullptr)
        return real<time_t (*)(time_t*)>("time")(out);
    const time_t value = static_cast<time_t>(std::atoll(fixed));
    if (out != nullptr)
        *out = value;
    return value;
}

int fsync(int fd)
{
    Outer outer;
    struct stat info;
    const bool folder = fstat(fd, &info) == 0 && S_ISDIR(info.st_mode);
    int result;
    if (folder && (fxhook_fault("nofoldersync") || fxhook_fault("foldersyncio"))) {
        errno = fxhook_fault("nofoldersync") ? EINVAL : EIO;
        result = -1;
    } else {
        result = real<int (*)(int)>("fsync")(fd);
    }
    if (folder && outer.outermost)
        record("fsync folder -> %d", result);
    // A named file's sync, after it took its name (a hidden one is the
    // snapshot's temporary file).
    char path[64], target[4096];
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
    const ssize_t length = folder ? -1 : readlink(path, target, sizeof target - 1);
    if (length > 0 && outer.outermost) {
        target[length] = 0;
        const char* slash = std::strrchr(target, '/');
        const char* name = slash != nullptr ? slash + 1 : target;
        if (name[0] != '.')
            record("fsync %s -> %d", name, result);
    }
    return result;
}

void sync(void) noexcept
{
    Outer outer;
    if (outer.outermost)
        record("sync");
}

// Only the hand-off's change of folder is recorded instead of made; a
// launcher that starts the program in its folder changes it for real.
int chdir(const char* path)
{
    Outer outer;
    record("chdir %s", path);
    if (std::strcmp(path, "/usr/gp2x") != 0)
        return real<int (*)(const char*)>("chdir")(path);
    errno = ENOENT;
    return -1;
}

int execl(const char* path, const char* arg, ...)
{
    Outer outer;
    std::string line = std::string("execl ") + path;
    va_list args;
    va_start(args, arg);
    for (const char* a = arg; a != nullptr; a = va_arg(args, const char*))
        line += std::string(" ") + a;
    va_end(args);
    record("%s", line.c_str());
    errno = ENOENT;
    return -1;
}

} // extern "C"
