// The desktop layer and the recorder, end to end: the recorder against the
// real programs' screens, frame pacing, the windows' names under Xvfb, and
// (desktop builds) the keyboard steering the real driftfx in a real X window.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "desktop.h"
#include "e2e.h"

namespace {

using fxtest::Rgb;
using fxtest::RunResult;
using fxtest::TempDir;
using fxtest::Xvfb;
using fxtest::on_path;
using fxtest::read_png;

Rgb picture_colour(int picture, int x, int y)
{
    switch (picture) {
    case 0: return Rgb{static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 40};
    case 1: return Rgb{200, static_cast<std::uint8_t>(x * 3), static_cast<std::uint8_t>(y * 2)};
    case 2: return Rgb{static_cast<std::uint8_t>((x ^ y) * 5), 90, static_cast<std::uint8_t>(255 - y)};
    default: return Rgb{static_cast<std::uint8_t>(x + y), static_cast<std::uint8_t>(x * y), 170};
    }
}

void write_pictures(const TempDir& dir)
{
    for (int i = 0; i < 4; ++i)
        fxtest::write_file(dir.file("img" + std::to_string(i + 1) + ".bmp"),
                           fxtest::bmp24(320, 240, [i](int x, int y) { return picture_colour(i, x, y); }));
    fxtest::write_file(dir.file("quenbrel.bmp"),
                       fxtest::bmp24(480, 272, [](int x, int y) { return picture_colour(2, x, y); }));
}

// The recorder's frame k against the screen that the program pushes at its
// update k (neither program draws anything else before its first frame when
// there is no font), compared at the screen's 5-6-5 precision.
TEST(Recorder, FramesEqualTheProgramsOwnScreens)
{
    const char* seed = "4711";
    for (const char* program : {"fadefx", "driftfx"}) {
        TempDir dir;
        write_pictures(dir);
        const RunResult run = fxtest::run_program(
            std::string(program) == "fadefx" ? FADEFX_EXE : DRIFTFX_EXE, {}, dir.path(),
            {fxtest::events(fxtest::at(12, fxtest::quit())), {"FXHOOK_TIME", seed}, {"FXHOOK_DUMP", dir.path()},
             {"FXHOOK_DUMP_AT", "1,2,12"}});
        ASSERT_EQ(run.status, 0) << program << run.err;
        const std::string command = "cd '" + dir.path() + "' && " + fxtest::shell_command(RECORDER_EXE) + " " + program
                                    + " --frames 12 --seed " + seed + " --out rec >out.txt 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0) << program;
        EXPECT_TRUE(std::filesystem::file_size(dir.file(std::string("rec/") + program + ".gif")) > 0);
        for (int k : {1, 2, 12}) {
            fxtest::Dump dump;
            ASSERT_TRUE(fxtest::read_dump(dir.file("update" + std::to_string(k) + ".raw"), &dump));
            char name[32];
            std::snprintf(name, sizeof name, "rec/frame%04d.png", k);
            fxtest::Picture png;
            ASSERT_TRUE(fxtest::read_png(dir.file(name), &png)) << name;
            // At the screen's 5-6-5 precision.
            const fxtest::Picture recorded = fxtest::picture565(png.w, png.h, [&png](int x, int y) {
                const Rgb c = png.at(x, y);
                return fxtest::rgb565(c.r, c.g, c.b);
            });
            EXPECT_TRUE(fxtest::same_picture(recorded, fxtest::picture_of(dump), dir,
                                             std::string(program) + " frame " + std::to_string(k)));
        }
    }
}

TEST(Recorder, BadArgumentsAndMissingPicturesEndWithAMessageAndNoFrames)
{
    struct Case {
        const char* arguments;
        bool pictures;
        int status;
        const char* message;
    } cases[] = {
        {"", true, 2, "usage: recorder"},
        {"tetris", true, 2, "usage: recorder"},
        {"driftfx --frames 0", true, 2, "usage: recorder"},
        {"driftfx --frames 10x", true, 2, "usage: recorder"},
        {"fadefx --seed -1", true, 2, "usage: recorder"},
        {"fadefx --frames", true, 2, "usage: recorder"},
        {"driftfx", false, 1, "recorder: driftfx needs img1.bmp to img4.bmp"},
        {"fadefx", false, 1, "recorder: cannot load the picture quenbrel.bmp"},
        {"fadefx --picture missing.bmp", true, 1, "recorder: cannot load the picture missing.bmp"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        if (c.pictures)
            write_pictures(dir);
        const std::string command = "cd '" + dir.path() + "' && " + fxtest::shell_command(RECORDER_EXE) + " "
                                    + c.arguments + " --out rec >out.txt 2>&1";
        const int status = std::system(command.c_str());
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == c.status) << c.arguments;
        const std::vector<std::uint8_t> out = fxtest::read_file(dir.file("out.txt"));
        EXPECT_NE(std::string(out.begin(), out.end()).find(c.message), std::string::npos) << c.arguments;
        EXPECT_FALSE(std::filesystem::exists(dir.file("rec"))) << c.arguments;
    }
}

#ifndef FX_HANDHELD

// What the hook wrote at the screen updates and the pacer's sleeps.
struct Stamps {
    std::vector<long long> updates;  // monotonic nanoseconds
    int sleeps = 0;
};

Stamps read_stamps(const std::string& path)
{
    Stamps stamps;
    std::ifstream in(path);
    for (std::string word; in >> word;) {
        if (word == "sleep")
            ++stamps.sleeps;
        else
            stamps.updates.push_back(std::atoll(word.c_str()));
    }
    return stamps;
}

// Updates a second between the first and the last one.
double measured_rate(const Stamps& stamps)
{
    const std::vector<long long>& t = stamps.updates;
    if (t.size() < 2 || t.back() <= t.front())
        return 0;
    return static_cast<double>(t.size() - 1) * 1e9 / static_cast<double>(t.back() - t.front());
}

// Paced, the layer sleeps for the beat and never runs ahead of the rate
// (a busy machine only makes it slower, so there is no lower bound on the
// rate); unpaced, it never sleeps.
TEST(Pacing, UpdatesComeAtTheChosenRateOrUnpaced)
{
    struct Case {
        const char* program;
        const char* fps;  // "" is the default
        double high;      // 0: unpaced
    } cases[] = {
        {FADEFX_EXE, "", 31},
        {DRIFTFX_EXE, "", 31},
        {DRIFTFX_EXE, "12", 12.5},
        {FADEFX_EXE, "0", 0},
        {DRIFTFX_EXE, "0", 0},
    };
    for (const Case& c : cases) {
        TempDir dir;
        write_pictures(dir);
        const int polls = std::string(c.fps) == "12" ? 30 : 75;
        const RunResult r = fxtest::run_program(c.program, {}, dir.path(),
                                                {{"FX_FPS", c.fps},
                                                 {"FXHOOK_STAMPS", dir.file("stamps")},
                                                 {"FXHOOK_MAX_POLLS", std::to_string(polls)}});
        EXPECT_EQ(r.status, 98) << r.err;
        EXPECT_EQ(r.err, "");
        const Stamps stamps = read_stamps(dir.file("stamps"));
        EXPECT_EQ(stamps.updates.size(), static_cast<std::size_t>(polls)) << c.program << " FX_FPS=" << c.fps;
        const double rate = measured_rate(stamps);
        if (c.high > 0) {
            EXPECT_GT(stamps.sleeps, 0) << c.program << " FX_FPS=" << c.fps;
            EXPECT_LE(rate, c.high) << c.program << " FX_FPS=" << c.fps;
        } else {
            EXPECT_EQ(stamps.sleeps, 0) << c.program << " FX_FPS=" << c.fps;
        }
        std::printf("%s FX_FPS=%s: %.1f updates a second, %d sleeps\n", c.program, c.fps, rate, stamps.sleeps);
    }
}

TEST(Pacing, AnUnreadableRateFallsBackToTheDefaultWithAMessage)
{
    TempDir dir;
    write_pictures(dir);
    const RunResult r = fxtest::run_program(FADEFX_EXE, {}, dir.path(),
                                            {{"FX_FPS", "fast"}, fxtest::events(fxtest::at(3, fxtest::quit()))});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "FX_FPS=fast is not a frame rate from 0 to 1000; using 30\n");
}

#endif // FX_HANDHELD

std::vector<std::string> read_log(const std::string& path)
{
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// What the shell command writes on its standard output.
std::string command_output(const std::string& command)
{
    std::string out;
    if (std::FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[256];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
            out.append(buffer, n);
        pclose(pipe);
    }
    return out;
}

// Waits up to 20 s for the condition on the program's log, or until the
// program has ended.
template <typename Condition>
bool wait_for(const std::string& log_path, const std::atomic<bool>& ended, Condition condition)
{
    for (int i = 0; i < 400 && !ended; ++i) {
        if (condition(read_log(log_path)))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// This process's child that runs the program, or -1.
pid_t child_running(const std::string& program)
{
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::ifstream in(entry.path() / "stat");
        std::string pid, name;
        char state = 0;
        long parent = 0;
        if (in >> pid >> name >> state >> parent && parent == getpid() && name == "(" + program + ")")
            return std::atoi(pid.c_str());
    }
    return -1;
}

// Desktop builds name each program's window after the program, for task
// bars and window lists; the handheld build calls SDL as written, and its
// window has no name.
TEST(Window, IsNamedAfterTheProgram)
{
    if (fxtest::emulated_build())
        GTEST_SKIP() << "the X tools run on this machine, the programs under the emulator: not a window test";
    if (!on_path("Xvfb") || !on_path("xdotool"))
        GTEST_SKIP() << "Xvfb or xdotool is not installed";
    Xvfb xvfb;
    ASSERT_TRUE(xvfb.start()) << "Xvfb did not start";
    for (const char* path : {FADEFX_EXE, DRIFTFX_EXE}) {
        const std::string program = std::filesystem::path(path).filename().string();
        TempDir dir;
        write_pictures(dir);
        RunResult result;
        std::atomic<bool> ended{false};
        std::thread run([&] {
            result = fxtest::run_program(path, {}, dir.path(),
                                         {{"SDL_VIDEODRIVER", "x11"}, {"DISPLAY", xvfb.display},
                                          {"FXHOOK_MAX_POLLS", "100000000"}});
            ended = true;
        });
        // Once the loop polls, the window is set up.
        const bool polling = wait_for(dir.file(".fxhook.log"), ended, [](const std::vector<std::string>& log) {
            return !fxtest::lines_with(log, "SDL_PollEvent ").empty();
        });
        std::string name = "(no window of class " + program + ")";
        const std::string xdotool = "DISPLAY=" + xvfb.display + " xdotool ";
        std::string window = command_output(xdotool + "search --classname '^" + program + "$'");
        window = window.substr(0, window.find('\n'));
        if (!window.empty())
            name = command_output(xdotool + "getwindowname " + window);
        // Killed, not asked to quit: under LeakSanitizer, fadefx's SDL_Quit
        // after an X window reports leaks inside the libraries (libX11's
        // input context under classic SDL, the GL driver that SDL 2 unloads
        // under sdl12-compat), and how the programs end is tested elsewhere.
        const pid_t pid = child_running(program);
        if (pid > 0)
            kill(pid, SIGKILL);
        else if (!ended)
            kill(xvfb.pid, SIGTERM);
        run.join();
        ASSERT_TRUE(polling) << program << " did not start its loop: " << result.err;
#ifdef FX_HANDHELD
        EXPECT_EQ(name, "\n") << program;
#else
        EXPECT_EQ(name, program + "\n");
#endif
        EXPECT_EQ(result.status, 128 + SIGKILL) << program << " ended before it was killed: " << result.err;
    }
}

#ifndef FX_HANDHELD

// The poll numbers at which key presses were taken, in order.
std::vector<int> key_press_polls(const std::vector<std::string>& log)
{
    std::vector<int> polls;
    for (const std::string& line : fxtest::lines_with(log, "SDL_PollEvent "))
        if (line.size() > 5 && line.compare(line.size() - 5, 5, " -> 2") == 0)
            polls.push_back(std::atoi(line.c_str() + std::strlen("SDL_PollEvent ")));
    return polls;
}

int last_poll(const std::vector<std::string>& log)
{
    const std::vector<std::string> polls = fxtest::lines_with(log, "SDL_PollEvent ");
    return polls.empty() ? 0 : std::atoi(polls.back().c_str() + std::strlen("SDL_PollEvent "));
}

// With four black pictures the canvas stays even away from its right and
// bottom edges: each frame the drift channel rises by 1 and the other two
// fall by 1. The colour of the top-left cell after the given frame, when
// the drift changed after each frame in changes (red first, then the keys'
// channels in order).
Rgb even_canvas_colour(int frame, const std::vector<int>& changes, const std::vector<int>& channels)
{
    int value[3] = {0, 0, 0};
    int rise = 0;
    size_t next = 0;
    for (int f = 1; f <= frame; ++f) {
        if (next < changes.size() && f > changes[next])
            rise = channels[next++];
        for (int ch = 0; ch < 3; ++ch)
            value[ch] = (value[ch] + (ch == rise ? 1 : 255)) % 256;
    }
    return Rgb{static_cast<std::uint8_t>(value[0]), static_cast<std::uint8_t>(value[1]),
               static_cast<std::uint8_t>(value[2])};
}

TEST(Keyboard, SteersTheRealDriftfxInAnXWindow)
{
    if (!on_path("Xvfb") || !on_path("xdotool"))
        GTEST_SKIP() << "Xvfb or xdotool is not installed";
    Xvfb xvfb;
    ASSERT_TRUE(xvfb.start()) << "Xvfb did not start";
    TempDir dir;
    for (int i = 1; i <= 4; ++i)
        fxtest::write_file(dir.file("img" + std::to_string(i) + ".bmp"),
                           fxtest::bmp24(320, 240, [](int, int) { return Rgb{0, 0, 0}; }));
    const std::string log_path = dir.file(".fxhook.log");

    RunResult result;
    std::atomic<bool> ended{false};
    std::thread program([&] {
        result = fxtest::run_program(DRIFTFX_EXE, {}, dir.path(),
                                     {{"SDL_VIDEODRIVER", "x11"}, {"DISPLAY", xvfb.display}, {"FX_FPS", "20"},
                                      {"FXHOOK_MAX_POLLS", "2000"}});
        ended = true;
    });
    // Whatever happens below, the program ends with its X server.
    struct Joiner {
        std::thread& thread;
        Xvfb& xvfb;
        ~Joiner()
        {
            if (thread.joinable()) {
                kill(xvfb.pid, SIGTERM);
                thread.join();
            }
        }
    } joiner{program, xvfb};

    auto xdotool = [&](const std::string& arguments) {
        const std::string command = "DISPLAY=" + xvfb.display + " xdotool " + arguments + " >/dev/null 2>&1";
        return std::system(command.c_str()) == 0;
    };
    auto presses = [&](size_t n) {
        return wait_for(log_path, ended, [n](const std::vector<std::string>& log) { return key_press_polls(log).size() >= n; });
    };
    auto frames_after = [&](int poll, int n) {
        return wait_for(log_path, ended, [poll, n](const std::vector<std::string>& log) { return last_poll(log) >= poll + n; });
    };

    // What the program said so far, for the failure messages.
    auto so_far = [&] {
        if (!ended)
            return std::string();
        std::string text = "\nended with status " + std::to_string(result.status) + ", standard error:\n"
                           + result.err + "log:\n";
        for (const std::string& line : result.log)
            text += line + "\n";
        return text;
    };
    ASSERT_TRUE(frames_after(0, 3)) << "driftfx did not start its loop" << so_far();
    ASSERT_TRUE(xdotool("mousemove 100 100"));  // the keyboard follows the pointer into the window

    // Each drift key, a few frames, then SELECT: a snapshot.
    const std::vector<std::pair<std::string, int>> drift_keys = {{"b", 1}, {"x", 2}, {"a", 0}};
    for (size_t i = 0; i < drift_keys.size(); ++i) {
        ASSERT_TRUE(xdotool("key " + drift_keys[i].first));
        ASSERT_TRUE(presses(2 * i + 1)) << drift_keys[i].first << " was not taken";
        ASSERT_TRUE(frames_after(key_press_polls(read_log(log_path)).back(), 4));
        ASSERT_TRUE(xdotool("key space"));
        ASSERT_TRUE(presses(2 * i + 2)) << "space was not taken";
        ASSERT_TRUE(wait_for(log_path, ended, [&](const std::vector<std::string>&) {
            return std::filesystem::exists(dir.file("tovi" + std::to_string(i + 1) + ".bmp"));
        })) << "no snapshot after SELECT";
    }
    ASSERT_TRUE(xdotool("key Return"));
    program.join();

    EXPECT_EQ(result.status, 0) << result.err;
    ASSERT_FALSE(result.log.empty());
    EXPECT_EQ(result.log.back(), "execl /usr/gp2x/gp2xmenu /usr/gp2x/gp2xmenu") << "START did not end driftfx";
    const std::vector<int> polls = key_press_polls(result.log);
    ASSERT_EQ(polls.size(), 2 * drift_keys.size() + 1);
    EXPECT_EQ(polls.back(), last_poll(result.log)) << "START ended the loop in the frame that took it";
    ASSERT_LT(polls.back(), 230) << "the top-left cell is no longer out of the edges' reach";

    std::vector<int> changes, channels;
    for (size_t i = 0; i < drift_keys.size(); ++i) {
        changes.push_back(polls[2 * i]);
        channels.push_back(drift_keys[i].second);
        const std::string name = "tovi" + std::to_string(i + 1) + ".bmp";
        SDL_Surface* snapshot = SDL_LoadBMP(dir.file(name).c_str());
        ASSERT_NE(snapshot, nullptr) << name;
        ASSERT_EQ(snapshot->format->BitsPerPixel, 24);
        const std::uint8_t* p = static_cast<const std::uint8_t*>(snapshot->pixels);
        Uint8 r, g, b;
        SDL_GetRGB(static_cast<Uint32>(p[0] | p[1] << 8 | p[2] << 16), snapshot->format, &r, &g, &b);
        SDL_FreeSurface(snapshot);
        const Rgb expected = even_canvas_colour(polls[2 * i + 1], changes, channels);
        EXPECT_EQ(fxtest::rgb565(r, g, b), fxtest::rgb565(expected.r, expected.g, expected.b))
            << name << " after key " << drift_keys[i].first << ": " << int(r) << "," << int(g) << "," << int(b)
            << " expected " << int(expected.r) << "," << int(expected.g) << "," << int(expected.b);
    }
}

#endif // FX_HANDHELD

} // namespace
