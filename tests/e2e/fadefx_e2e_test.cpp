// The real fadefx executable, headless, with scripted input.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "e2e.h"

namespace {

using fxtest::at;
using fxtest::events;
using fxtest::lines_with;
using fxtest::log_tail;
using fxtest::Rgb;
using fxtest::press;
using fxtest::quit;
using fxtest::RunResult;
using fxtest::TempDir;

// Checks the program from outside, by its exit status, its output, the log of its SDL and system
// calls, and dumps of the screen. The fixture writes a generated picture into a temporary folder,
// and each test runs the program there with events tied to poll numbers, then compares the log
// lines with literal text. The last test instead recomputes the pixels from the same generator and
// compares them with the dumped frames, so the generator feeds both the program's input and the
// expected result.
Rgb pattern(int x, int y)
{
    // The casts wrap each channel modulo 256, which gives sharp jumps as well as ramps: green is
    // 250 in row 0, 255 in row 1 and 4 in row 2 (260 - 256).
    return Rgb{static_cast<std::uint8_t>(x * 7 + 3), static_cast<std::uint8_t>(y * 5 + 250),
               static_cast<std::uint8_t>(x ^ y)};
}

class Fadefx : public ::testing::Test {
protected:
    // Runs before each test. A run without arguments loads this picture, and its 480x272 size is
    // spelled out in the expected log lines.
    void SetUp() override
    {
        fxtest::write_file(dir.file("quenbrel.bmp"), fxtest::bmp24(480, 272, pattern));
    }

    RunResult run(const std::vector<std::string>& args, const std::map<std::string, std::string>& env)
    {
        return fxtest::run_program(FADEFX_EXE, args, dir.path(), env);
    }

    // GoogleTest builds a new fixture object for each test, so pictures and dumps written by one
    // test don't reach another.
    TempDir dir;
};

// How the log ends after a normal exit, compared as a whole, so order counts. The 480x272x24 line
// ties it to runs that loaded the default picture.
const std::vector<std::string> kHandOff = {
    "SDL_JoystickClose null",
    "SDL_FreeSurface screen",
    "SDL_FreeSurface 480x272x24",
    "SDL_Quit",
    "chdir /usr/gp2x",
    "execl /usr/gp2x/gp2xmenu /usr/gp2x/gp2xmenu",
};

TEST_F(Fadefx, StartsUpInOrderAndHandsOffAfterAQuit)
{
    const RunResult r = run({}, {events(at(2, quit()))});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.out.empty());
    const std::vector<std::string> start = {
        "SDL_Init 0x220 -> 0",
        "SDL_SetVideoMode 480 272 16 0x0 -> ok",
        "SDL_ShowCursor 0",
        "SDL_JoystickOpen 0 -> null",
        "SDL_JoystickEventState 1",
        "SDL_LoadBMP_RW 1 -> 480x272x24",
        "SDL_BlitSurface 480x272x24 screen",
        "SDL_PollEvent 1 -> none",
        "SDL_UpdateRect 1 0 0 480 272",
        "SDL_PollEvent 2 -> 12",
        "SDL_UpdateRect 2 0 0 480 272",
    };
    // Must stop the test on a short log, or the iterator range below would run past its end.
    ASSERT_GE(r.log.size(), start.size() + kHandOff.size());
    EXPECT_EQ(std::vector<std::string>(r.log.begin(), r.log.begin() + static_cast<long>(start.size())), start);
    EXPECT_EQ(log_tail(r.log, kHandOff.size()), kHandOff);
    // With the head and the tail already matched, the exact length (11 + 6 lines) rules out extra
    // calls between them.
    EXPECT_EQ(r.log.size(), start.size() + kHandOff.size());
}

struct ArgumentCase {
    std::vector<std::string> args;
    bool loads_default;
};

// The 8x8 size tells the named picture from the default one in the log; two or three arguments
// fall back to the default.
TEST_F(Fadefx, OnlyASingleArgumentNamesThePicture)
{
    fxtest::write_file(dir.file("other.bmp"), fxtest::bmp24(8, 8, pattern));
    const ArgumentCase cases[] = {
        {{}, true},
        {{"other.bmp"}, false},
        {{"other.bmp", "more.bmp"}, true},
        {{"other.bmp", "more.bmp", "third.bmp"}, true},
    };
    for (const ArgumentCase& c : cases) {
        const RunResult r = run(c.args, {events(at(1, quit()))});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(lines_with(r.log, "SDL_LoadBMP_RW").at(0),
                  c.loads_default ? "SDL_LoadBMP_RW 1 -> 480x272x24" : "SDL_LoadBMP_RW 1 -> 8x8x24")
            << c.args.size() << " arguments";
    }
}

TEST_F(Fadefx, StartUpFailuresEndWithStatus255AndNoHandOff)
{
    struct Case {
        const char* name;
        std::vector<std::string> args;
        const char* fail;
        std::vector<std::string> log;
    } cases[] = {
        {"init", {}, "init", {"SDL_Init 0x220 -> -1"}},
        {"missing picture", {"missing.bmp"}, "",
         {"SDL_Init 0x220 -> 0", "SDL_SetVideoMode 480 272 16 0x0 -> ok", "SDL_ShowCursor 0",
          "SDL_JoystickOpen 0 -> null", "SDL_JoystickEventState 1", "SDL_LoadBMP_RW 1 -> null"}},
        // The picture still loads before the missing screen is noticed.
        {"video mode", {}, "video",
         {"SDL_Init 0x220 -> 0", "SDL_SetVideoMode 480 272 16 0x0 -> null", "SDL_ShowCursor 0",
          "SDL_JoystickOpen 0 -> null", "SDL_JoystickEventState 1", "SDL_LoadBMP_RW 1 -> 480x272x24"}},
    };
    for (const Case& c : cases) {
        const RunResult r = run(c.args, {{"FXHOOK_FAIL", c.fail}, events(at(1, quit()))});
        EXPECT_EQ(r.status, 255) << c.name;
        // The whole log is compared, so a hand-off call after the failure would show up as an
        // extra line.
        EXPECT_EQ(r.log, c.log) << c.name;
        EXPECT_TRUE(r.out.empty() && r.err.empty()) << c.name << ": " << r.out << r.err;
    }
}

TEST_F(Fadefx, KeysButtonPressesAndQuitEndTheLoopOtherEventsDoNot)
{
    struct Case {
        fxtest::Event event;
        bool ends;
    } cases[] = {
        {fxtest::key(), true},     {press(kButtonUp), true},        {press(kButtonStart), true},
        {press(kButtonStickClick), true}, {quit(), true},           {fxtest::key_up(), false},
        {fxtest::release(kButtonUp), false}, {fxtest::motion(), false}, {fxtest::axis(), false},
    };
    for (const Case& c : cases) {
        const std::string& name = c.event.word;
        // The quit at poll 4 ends the runs whose first event is ignored, hence 4 frames for those
        // and 2 for the others.
        const RunResult r = run({}, {events(at(2, c.event), at(4, quit()))});
        EXPECT_EQ(r.status, 0) << name;
        const size_t frames = c.ends ? 2 : 4;
        EXPECT_EQ(lines_with(r.log, "SDL_UpdateRect").size(), frames) << name;
        EXPECT_EQ(lines_with(r.log, "SDL_PollEvent").size(), frames) << name;
        EXPECT_EQ(log_tail(r.log, kHandOff.size()), kHandOff) << name;
    }
}

TEST_F(Fadefx, OneEventLeavesTheQueueEachFrame)
{
    // All five events are due at poll 1, yet they come out one per poll; the first key press, at
    // poll 4, ends the loop and the fifth event is never polled.
    const RunResult r = run({}, {events(at(1, fxtest::key_up(), fxtest::motion(), fxtest::release(kButtonDownLeft),
                                             fxtest::key(), fxtest::key()))});
    EXPECT_EQ(r.status, 0);
    const std::vector<std::string> polls = {"SDL_PollEvent 1 -> 3", "SDL_PollEvent 2 -> 4",
                                            "SDL_PollEvent 3 -> 11/3", "SDL_PollEvent 4 -> 2"};
    EXPECT_EQ(lines_with(r.log, "SDL_PollEvent"), polls);
    // The frame of the quitting key is still pushed, after its poll.
    const std::vector<std::string> last = log_tail(r.log, kHandOff.size() + 2);
    EXPECT_EQ(last[0], "SDL_PollEvent 4 -> 2");
    EXPECT_EQ(last[1], "SDL_UpdateRect 4 0 0 480 272");
}

// The screen at update k, worked out here from the picture: every picture
// pixel is one little-endian 24-bit number that gains 2 a frame, and each
// channel shows the low 8 bits of its byte times the frame's weight.
std::uint16_t expected_pixel(Rgb start, int frame, float weight)
{
    // Red is the top byte, so a carry moves from blue to green to red: blue 0xFF plus 2 leaves
    // 0x01 and adds 1 to green. The mask below drops a carry out of red.
    std::uint32_t raw = static_cast<std::uint32_t>(start.r) << 16 | start.g << 8 | start.b;
    raw = (raw + 2u * static_cast<std::uint32_t>(frame)) & 0xFFFFFF;
    auto channel = [weight](std::uint32_t byte) {
        const float product = static_cast<float>(byte) * weight;
        // Goes through a 32-bit integer because converting an out-of-range float straight to 8
        // bits is undefined. Byte 201 at weight 1.3 gives 261, shown as 5: bright values wrap,
        // they don't saturate.
        return static_cast<std::uint8_t>(static_cast<std::uint32_t>(std::trunc(product)));
    };
    return fxtest::rgb565(channel(raw >> 16 & 0xFF), channel(raw >> 8 & 0xFF), channel(raw & 0xFF));
}

TEST_F(Fadefx, ScreenAfterAFewFramesMatchesTheFade)
{
    const RunResult r =
        run({}, {events(at(3, quit())), {"FXHOOK_DUMP", dir.path()}, {"FXHOOK_DUMP_AT", "1,3"}});
    ASSERT_EQ(r.status, 0);
    float weight = 1.0f;
    for (int frame = 1; frame <= 3; ++frame) {
        // Summed step by step, since 1 + 0.3 * frame could round differently and change a
        // truncated channel. It comes before the skip of frame 2, which isn't dumped but still
        // adds its step: frame 3 needs about 1.9.
        weight += 0.3f;
        if (frame == 2)
            continue;
        fxtest::Dump dump;
        ASSERT_TRUE(fxtest::read_dump(dir.file("update" + std::to_string(frame) + ".raw"), &dump));
        ASSERT_EQ(dump.bpp, 16);
        const fxtest::Picture expected = fxtest::picture565(
            480, 272, [frame, weight](int x, int y) { return expected_pixel(pattern(x, y), frame, weight); });
        EXPECT_TRUE(fxtest::same_picture(fxtest::picture_of(dump), expected, dir, "frame " + std::to_string(frame)));
    }
}

} // namespace
