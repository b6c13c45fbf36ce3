// The desktop layer's window in a real X server (Xvfb): the program's screen
// enlarged pixel for pixel, the default factor for the display, fullscreen
// on F11, and drawing into a window that another program made, as a
// screensaver does. Each screenshot is compared with the program's own
// screen as the test hook dumps it.
#ifndef FX_HANDHELD

#include <SDL.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "desktop.h"
#include "e2e.h"
#include "surfaces.h"
#include "xwindow.h"

// Last: its macros (None, Status, ...) clash with names in the headers above.
#include <X11/Xlib.h>

namespace {

using fxtest::RunResult;
using fxtest::TempDir;

void write_pictures(const TempDir& dir)
{
    for (int i = 1; i <= 4; ++i)
        fxtest::write_file(dir.file("img" + std::to_string(i) + ".bmp"), fxtest::bmp24(320, 240, [i](int x, int y) {
                               return fxtest::Rgb{static_cast<std::uint8_t>(x * i), static_cast<std::uint8_t>(y + 60 * i),
                                                  static_cast<std::uint8_t>((x ^ y) * i)};
                           }));
    fxtest::write_file(dir.file("quenbrel.bmp"), fxtest::bmp24(480, 272, [](int x, int y) {
                           return fxtest::Rgb{static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y),
                                              static_cast<std::uint8_t>(x + y)};
                       }));
}

// One program on an X server of its own, run on a thread of the test with
// the hook dumping every screen update. Whatever happens, the program ends
// with its X server.
struct Session {
    fxtest::Xvfb xvfb;
    TempDir dir;
    std::string program;
    std::thread thread;
    RunResult result;
    std::atomic<bool> ended{false};

    bool start(const std::string& screen, const std::string& executable, std::map<std::string, std::string> env)
    {
        if (!xvfb.start(screen))
            return false;
        run(executable, std::move(env));
        return true;
    }

    // Runs the program on the server already started.
    void run(const std::string& executable, std::map<std::string, std::string> env)
    {
        write_pictures(dir);
        program = executable.substr(executable.rfind('/') + 1);
        env["SDL_VIDEODRIVER"] = "x11";
        env["DISPLAY"] = xvfb.display;
        // Without a window manager sdl12-compat leaves a window where it
        // was when it goes fullscreen: start it in the top-left corner.
        env["SDL_VIDEO_WINDOW_POS"] = "0,0";
        env.emplace("FX_FPS", "4");
        env["FXHOOK_DUMP"] = dir.path();
        env["FXHOOK_DUMP_AT"] = "all";
        env.emplace("FXHOOK_MAX_POLLS", "400");
        thread = std::thread([this, executable, env] {
            result = fxtest::run_program(executable, {}, dir.path(), env);
            ended = true;
        });
    }

    ~Session()
    {
        if (thread.joinable()) {
            kill(xvfb.pid, SIGTERM);
            thread.join();
        }
    }

    std::vector<std::string> log() const
    {
        std::ifstream in(dir.file(".fxhook.log"));
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return ended ? result.log : lines;
    }

    // The number of the last screen update so far.
    int updates() const
    {
        const std::vector<std::string> lines = fxtest::lines_with(log(), "SDL_UpdateRect ");
        return lines.empty() ? 0 : std::atoi(lines.back().c_str() + std::strlen("SDL_UpdateRect "));
    }

    bool wait_for_updates(int n)
    {
        return fxtest::wait_until([&] { return ended || updates() >= n; }) && !ended;
    }

    bool logged(const std::string& line) const
    {
        const std::vector<std::string> lines = log();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }

    bool x(const std::string& command) { return fxtest::on_display(xvfb.display, command + " >/dev/null 2>&1"); }

    // The program's window (its class is the program's name).
    std::string window()
    {
        TempDir ids;
        std::string id;
        fxtest::wait_until([&] {
            if (!fxtest::on_display(xvfb.display, "xdotool search --onlyvisible --class '^" + program + "$' >"
                                                      + ids.file("ids") + " 2>/dev/null"))
                return false;
            const std::vector<std::uint8_t> text = fxtest::read_file(ids.file("ids"));
            id = std::string(text.begin(), text.end());
            id = id.substr(0, id.find('\n'));
            return !id.empty();
        });
        return id;
    }

    // What the program ended with, for failure messages.
    std::string said() const
    {
        return ended ? "\nstatus " + std::to_string(result.status) + ", standard error:\n" + result.err : "";
    }
};

// Standard error without the sanitizer build's closing note on the leak
// suppressions it used.
std::string said_by_program(const std::string& err)
{
    const size_t note = err.find("-----------------------------------------------------\nSuppressions used:");
    return note == std::string::npos ? err : err.substr(0, note);
}

// Each 16-bit 5-6-5 value as the SDL in use converts it for a 24-bit display
// (its own blit; the window's colours were SDL's conversion before the layer
// converted them itself, and must stay so exactly).
const std::vector<fxtest::Rgb>& widened_by_sdl()
{
    static const std::vector<fxtest::Rgb> table = [] {
        std::vector<fxtest::Rgb> rgb(65536);
        std::vector<Uint16> values(65536);
        for (size_t v = 0; v < values.size(); ++v)
            values[v] = static_cast<Uint16>(v);
        SDL_Surface* from = SDL_CreateRGBSurfaceFrom(values.data(), 256, 256, 16, 512, 0xF800, 0x07E0, 0x001F, 0);
        SDL_Surface* to = SDL_CreateRGBSurface(SDL_SWSURFACE, 256, 256, 32, 0xFF0000, 0xFF00, 0xFF, 0);
        if (from != nullptr && to != nullptr && SDL_BlitSurface(from, nullptr, to, nullptr) == 0)
            for (int v = 0; v < 65536; ++v) {
                Uint32 p;
                std::memcpy(&p, static_cast<const Uint8*>(to->pixels) + (v / 256) * to->pitch + (v % 256) * 4, 4);
                rgb[static_cast<size_t>(v)] = {static_cast<std::uint8_t>(p >> 16), static_cast<std::uint8_t>(p >> 8),
                                               static_cast<std::uint8_t>(p)};
            }
        SDL_FreeSurface(from);
        SDL_FreeSurface(to);
        return rgb;
    }();
    return table;
}

// Screen pixels in the picture that do not show the dumped screen drawn
// nearest-pixel into the area, each in the very colour SDL's conversion gives
// it (on a 16-bit display: the same 5-6-5 value), and pixels around the area
// that are not black.
int differences(const fxtest::Picture& shot, const fxtest::Dump& dump, int x0, int y0, int w, int h, bool display16)
{
    const std::vector<fxtest::Rgb>& widened = widened_by_sdl();
    int wrong = 0;
    for (int y = 0; y < shot.h; ++y)
        for (int x = 0; x < shot.w; ++x) {
            const fxtest::Rgb p = shot.at(x, y);
            const bool inside = x >= x0 && x < x0 + w && y >= y0 && y < y0 + h;
            if (display16) {
                const std::uint16_t value =
                    inside ? dump.pixel16((x - x0) * dump.w / w, (y - y0) * dump.h / h) : std::uint16_t{0};
                wrong += fxtest::rgb565(p.r, p.g, p.b) != value;
                continue;
            }
            const fxtest::Rgb expected = inside ? widened[dump.pixel16((x - x0) * dump.w / w, (y - y0) * dump.h / h)]
                                                : fxtest::Rgb{0, 0, 0};
            wrong += p.r != expected.r || p.g != expected.g || p.b != expected.b;
        }
    return wrong;
}

// The screenshot shows one of the updates from the one before the last
// logged before it (the hook logs an update before the layer shows it) to
// the last logged after it: the fewest differences from one of them.
int fewest_differences(const Session& s, const fxtest::Picture& shot, int before, int after, int x0, int y0, int w,
                       int h, bool display16 = false)
{
    int fewest = shot.w * shot.h + 1;
    for (int k = std::max(before - 1, 1); k <= after; ++k) {
        fxtest::Dump dump;
        if (fxtest::read_dump(s.dir.file("update" + std::to_string(k) + ".raw"), &dump))
            fewest = std::min(fewest, differences(shot, dump, x0, y0, w, h, display16));
    }
    return fewest;
}

bool can_run()
{
    return fxtest::on_path("Xvfb") && fxtest::on_path("xdotool") && fxtest::on_path("import");
}

// On a 24-bit display the window is in the display's own 32-bit format (the
// layer converts); on a 16-bit one it keeps the program's depth (SDL's
// business, as before). Under sdl12-compat the mode is the program's size
// and SDL 2's renderer enlarges it: the software one that the layer picks
// on Xvfb, and the OpenGL one that a GPU keeps (asked for by name here).
TEST(Window, AtScale3TheWindowShowsTheScreenThreeTimesPixelForPixel)
{
    if (!can_run())
        GTEST_SKIP() << "Xvfb, xdotool or ImageMagick is not installed";
    const bool compat = fxtest::sdl12_compat_loaded();
    struct Case {
        const char* executable;
        const char* screen;
        const char* mode;  // the window's, as SDL was asked for it
        const char* renderer = nullptr;  // SDL 2's, by name (sdl12-compat only)
    } cases[] = {
        {DRIFTFX_EXE, "1600x1000x24",
         compat ? "SDL_SetVideoMode 320 240 32 0x1 -> ok" : "SDL_SetVideoMode 960 720 32 0x1 -> ok"},
        {FADEFX_EXE, "1600x1000x24",
         compat ? "SDL_SetVideoMode 480 272 32 0x0 -> ok" : "SDL_SetVideoMode 1440 816 32 0x0 -> ok"},
        {DRIFTFX_EXE, "1600x1000x16",
         compat ? "SDL_SetVideoMode 320 240 16 0x1 -> ok" : "SDL_SetVideoMode 960 720 16 0x1 -> ok"},
        {DRIFTFX_EXE, "1600x1000x24", "SDL_SetVideoMode 320 240 32 0x1 -> ok", "opengl"},
    };
    for (const Case& c : cases) {
        if (c.renderer != nullptr && !compat)
            continue;
        std::map<std::string, std::string> env = {{"FX_SCALE", "3"}};
        if (c.renderer != nullptr)
            env["SDL_RENDER_DRIVER"] = c.renderer;
        Session s;
        ASSERT_TRUE(s.start(c.screen, c.executable, env));
        ASSERT_TRUE(s.wait_for_updates(3)) << s.program << s.said();
        const std::string window = s.window();
        ASSERT_FALSE(window.empty()) << s.program;
        const int before = s.updates();
        fxtest::Picture shot;
        ASSERT_TRUE(fxtest::screenshot(s.xvfb.display, window, &shot));
        const int after = s.updates();
        fxtest::Dump dump;
        ASSERT_TRUE(fxtest::read_dump(s.dir.file("update1.raw"), &dump));
        ASSERT_EQ(shot.w, 3 * dump.w) << s.program;
        ASSERT_EQ(shot.h, 3 * dump.h) << s.program;
        const bool display16 = std::string(c.screen).ends_with("x16");
        // sdl12-compat's window on a 16-bit X server shows other values than
        // the 5-6-5 ones (with the layer's copy as before it converted
        // anything itself): there only the mode is checked.
        if (!display16 || !compat) {
            EXPECT_EQ(fewest_differences(s, shot, before, after, 0, 0, shot.w, shot.h, display16), 0)
                << s.program << " on " << c.screen << " between updates " << before << " and " << after;
        }
        EXPECT_TRUE(s.logged(c.mode)) << s.program << " on " << c.screen;
    }
}

// 80 % of 800 x 600 is 640 x 480; of 3840 x 2160, 3072 x 1728.
TEST(Window, DefaultFactorIsTheLargestWithin80PercentOfTheDisplay)
{
    if (!can_run())
        GTEST_SKIP() << "Xvfb or xdotool is not installed";
    struct Case {
        const char* screen;
        const char* executable;
        int w, h;
    } cases[] = {
        {"800x600x24", DRIFTFX_EXE, 640, 480},
        {"800x600x24", FADEFX_EXE, 480, 272},
        {"3840x2160x24", DRIFTFX_EXE, 7 * 320, 7 * 240},
        {"3840x2160x24", FADEFX_EXE, 6 * 480, 6 * 272},
    };
    for (const Case& c : cases) {
        Session s;
        ASSERT_TRUE(s.start(c.screen, c.executable, {}));
        ASSERT_TRUE(s.wait_for_updates(1)) << s.program << s.said();
        const std::string window = s.window();
        ASSERT_FALSE(window.empty()) << s.program;
        fxtest::Picture shot;
        ASSERT_TRUE(fxtest::screenshot(s.xvfb.display, window, &shot));
        EXPECT_EQ(shot.w, c.w) << s.program << " on " << c.screen;
        EXPECT_EQ(shot.h, c.h) << s.program << " on " << c.screen;
        std::printf("%s on %s: window %d x %d\n", s.program.c_str(), c.screen, shot.w, shot.h);
    }
}

// fadefx ends on any key; F11 is not one of them. On 1024 x 768 its
// 480 x 272 screen fits twice: 960 x 544 at (32, 112). Under sdl12-compat
// the fullscreen mode is the program's size, enlarged by SDL 2's renderer
// at whole factors: the software one that the layer draws past on Xvfb, and
// the OpenGL one that a GPU keeps (asked for by name).
TEST(Window, F11ShowsFullscreenCentredOnBlackAndFadefxGoesOn)
{
    if (!can_run())
        GTEST_SKIP() << "Xvfb, xdotool or ImageMagick is not installed";
    const bool compat = fxtest::sdl12_compat_loaded();
    const std::string fullscreen =
        compat ? "SDL_SetVideoMode 480 272 32 0x80000000 -> ok" : "SDL_SetVideoMode 1024 768 32 0x80000000 -> ok";
    for (const char* renderer : {"", "opengl"}) {
        if (*renderer != 0 && !compat)
            continue;
        std::map<std::string, std::string> env;
        if (*renderer != 0)
            env["SDL_RENDER_DRIVER"] = renderer;
        Session s;
        ASSERT_TRUE(s.start("1024x768x24", FADEFX_EXE, env));
        ASSERT_TRUE(s.wait_for_updates(2)) << s.said();
        ASSERT_TRUE(s.logged("SDL_SetVideoMode 480 272 32 0x0 -> ok")) << "the default factor on 1024 x 768 is 1";
        ASSERT_TRUE(s.x("xdotool mousemove 100 100"));  // the keyboard follows the pointer into the window
        ASSERT_TRUE(s.x("xdotool key F11"));
        ASSERT_TRUE(fxtest::wait_until([&] { return s.ended || s.logged(fullscreen); }))
            << "F11 did not switch to fullscreen" << s.said();
        ASSERT_TRUE(s.wait_for_updates(s.updates() + 2)) << "fadefx ended on F11" << s.said();

        const int before = s.updates();
        fxtest::Picture shot;
        ASSERT_TRUE(fxtest::screenshot(s.xvfb.display, "root", &shot));
        const int after = s.updates();
        ASSERT_EQ(shot.w, 1024);
        ASSERT_EQ(shot.h, 768);
        EXPECT_EQ(fewest_differences(s, shot, before, after, 32, 112, 960, 544), 0)
            << renderer << " between updates " << before << " and " << after;

        // F11 again: back to the window, and fadefx goes on. (It is not
        // ended by a key here: sdl12-compat's SDL 2 leaves allocations
        // behind at the SDL_Quit that follows, which the sanitizer build
        // would report; the keys that end it are the other tests' business.)
        ASSERT_TRUE(s.x("xdotool key F11"));
        ASSERT_TRUE(fxtest::wait_until([&] {
            const std::vector<std::string> modes = fxtest::lines_with(s.log(), "SDL_SetVideoMode");
            return s.ended || (modes.size() == 3 && modes[2] == "SDL_SetVideoMode 480 272 32 0x0 -> ok");
        })) << "F11 did not switch back" << s.said();
        ASSERT_TRUE(s.wait_for_updates(s.updates() + 2)) << "fadefx ended on F11" << s.said();
    }
}

// A window of the test's own, green, as a screensaver daemon makes one.
struct ForeignWindow {
    Display* display = nullptr;
    Window window = 0;

    bool open(const std::string& name, int w, int h)
    {
        display = XOpenDisplay(name.c_str());
        if (display == nullptr)
            return false;
        window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, static_cast<unsigned>(w),
                                     static_cast<unsigned>(h), 0, 0, 0x00FF00);
        XMapWindow(display, window);
        XSync(display, False);
        return true;
    }

    std::string id() const
    {
        char text[32];
        std::snprintf(text, sizeof text, "0x%lx", window);
        return text;
    }

    ~ForeignWindow()
    {
        if (display != nullptr)
            XCloseDisplay(display);
    }
};

// driftfx draws into the window while it runs, then ends on a quit request
// (as a screensaver daemon's SIGTERM gives it).
TEST(Screensaver, TheEffectFillsAWindowThatAnotherProgramMade)
{
    if (!can_run())
        GTEST_SKIP() << "Xvfb, xdotool or ImageMagick is not installed";
    struct Case {
        const char* variable;
        int w, h;                    // the window
        int x0, y0, area_w, area_h;  // where driftfx's 320 x 240 screen shows in it
    } cases[] = {
        {"XSCREENSAVER_WINDOW", 700, 500, 30, 10, 640, 480},  // twice, centred
        {"FX_WINDOW_ID", 200, 120, 20, 0, 160, 120},          // shrunk to fit
    };
    for (const Case& c : cases) {
        Session s;
        ASSERT_TRUE(s.xvfb.start("1024x768x24"));
        ForeignWindow foreign;  // closed while its server still runs
        ASSERT_TRUE(foreign.open(s.xvfb.display, c.w, c.h));
        s.run(DRIFTFX_EXE, {{c.variable, foreign.id()}, {"FX_FPS", "10"}, {"FXHOOK_EVENTS", "50:quit"}});
        ASSERT_TRUE(s.wait_for_updates(3)) << c.variable << s.said();
        const int before = s.updates();
        fxtest::Picture shot;
        ASSERT_TRUE(fxtest::screenshot(s.xvfb.display, foreign.id(), &shot));
        const int after = s.updates();
        ASSERT_FALSE(s.ended) << c.variable << ": driftfx ended before the screenshot";
        ASSERT_EQ(shot.w, c.w);
        ASSERT_EQ(shot.h, c.h);
        EXPECT_EQ(fewest_differences(s, shot, before, after, c.x0, c.y0, c.area_w, c.area_h), 0)
            << c.variable << " between updates " << before << " and " << after;
        s.thread.join();
        EXPECT_EQ(s.result.status, 0) << c.variable << s.said();
        EXPECT_EQ(said_by_program(s.result.err), "") << c.variable;
        // Under sdl12-compat SDL 2's renderer enlarges a screen of the
        // program's size where it fits; one that must shrink the layer makes.
        const bool renderer_enlarges = fxtest::sdl12_compat_loaded() && c.area_w >= 320;
        const std::string mode = renderer_enlarges ? "320 240" : std::to_string(c.w) + " " + std::to_string(c.h);
        EXPECT_TRUE(s.logged("SDL_SetVideoMode " + mode + " 32 0x1 -> ok")) << c.variable;
    }
}

// An id that names no window: a message, and a window of its own.
TEST(Screensaver, AnIdOfNoWindowGivesAWindowOfItsOwn)
{
    if (!can_run())
        GTEST_SKIP() << "Xvfb is not installed";
    Session s;
    ASSERT_TRUE(s.start("800x600x24", DRIFTFX_EXE, {{"FX_WINDOW_ID", "0x1fffff0"}, {"FXHOOK_EVENTS", "3:quit"}}));
    s.thread.join();
    EXPECT_EQ(s.result.status, 0);
    EXPECT_EQ(said_by_program(s.result.err),
              "FX_WINDOW_ID=0x1fffff0 names no window on this X display; opening a window of its own\n");
    EXPECT_TRUE(s.logged(fxtest::sdl12_compat_loaded() ? "SDL_SetVideoMode 320 240 32 0x1 -> ok"
                                                        : "SDL_SetVideoMode 640 480 32 0x1 -> ok"));
}

// Xvfb draws OpenGL on the processor (Mesa's software rasteriser), so the
// layer asks sdl12-compat's SDL 2 for its software renderer there; where no
// display answers, it asks for nothing.
TEST(Display, XvfbsOpenGLIsDrawnByTheProcessor)
{
    if (!fxtest::on_path("Xvfb"))
        GTEST_SKIP() << "Xvfb is not installed";
    fxtest::Xvfb xvfb;
    ASSERT_TRUE(xvfb.start("640x480x24"));
    const char* kept = std::getenv("DISPLAY");
    const std::string before = kept != nullptr ? kept : "";
    for (const auto& [display, software] : {std::pair{xvfb.display, true}, std::pair{std::string(":9999"), false}}) {
        setenv("DISPLAY", display.c_str(), 1);
        EXPECT_EQ(x_gl_is_software(), software) << display;
    }
    if (kept != nullptr)
        setenv("DISPLAY", before.c_str(), 1);
    else
        unsetenv("DISPLAY");
}

} // namespace

#endif // FX_HANDHELD
