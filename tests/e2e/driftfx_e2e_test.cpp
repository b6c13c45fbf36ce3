// The real driftfx executable, headless, with scripted input and a fixed
// time() (the hook's FXHOOK_TIME: the program seeds with the clock). Every expected screen and snapshot is worked out here from the
// fixture pictures with the same srand()/rand() sequence (glibc's) and plain
// arithmetic, then mapped to the dummy screen's 5-6-5 pixels.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <set>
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

constexpr int kW = 320;
constexpr int kH = 240;
constexpr unsigned kTime = 1234567;

// Picture i (0 to 3) is img<i+1>.bmp. The sizes differ so that the log
// tells the pictures apart; only the top-left 320 x 240 is ever read.
const int kPictureW[4] = {320, 321, 320, 322};
const int kPictureH[4] = {240, 240, 241, 242};

Rgb picture_colour(int i, int x, int y)
{
    return Rgb{static_cast<std::uint8_t>(x * (i + 3) + y * 7 + 50 * i),
               static_cast<std::uint8_t>(x * y + 91 * i),
               static_cast<std::uint8_t>(x ^ (y * (i + 1)))};
}

// The canvas as the program should hold it, one RGB triple per cell.
struct Model {
    std::vector<std::uint8_t> cells = std::vector<std::uint8_t>(kW * kH * 3);

    std::uint8_t& at(int x, int y, int ch) { return cells[(static_cast<size_t>(x) * kH + y) * 3 + ch]; }

    explicit Model(unsigned seed)
    {
        std::srand(seed);
        for (int x = 0; x < kW; ++x)
            for (int y = 0; y < kH; ++y)
                for (int ch = 0; ch < 3; ++ch) {
                    const Rgb c = picture_colour(std::rand() % 4, x, y);
                    at(x, y, ch) = ch == 0 ? c.r : ch == 1 ? c.g : c.b;
                }
    }

    // One frame: the 2 x 2 mean from the old canvas with `rise` (0 red, 1
    // green, 2 blue) going up by one and the others down, then a picture
    // chosen by rand() added in, modulo 256.
    void frame(int rise)
    {
        Model old = *this;
        for (int x = 0; x < kW - 1; ++x)
            for (int y = 0; y < kH - 1; ++y)
                for (int ch = 0; ch < 3; ++ch) {
                    const int mean = (old.at(x, y, ch) + old.at(x + 1, y, ch) + old.at(x, y + 1, ch)
                                      + old.at(x + 1, y + 1, ch)) / 4;
                    at(x, y, ch) = static_cast<std::uint8_t>((mean + (ch == rise ? 1 : 255)) % 256);
                }
        const int k = std::rand() % 4;
        for (int x = 0; x < kW; ++x)
            for (int y = 0; y < kH; ++y) {
                const Rgb c = picture_colour(k, x, y);
                at(x, y, 0) = static_cast<std::uint8_t>(at(x, y, 0) + c.r);
                at(x, y, 1) = static_cast<std::uint8_t>(at(x, y, 1) + c.g);
                at(x, y, 2) = static_cast<std::uint8_t>(at(x, y, 2) + c.b);
            }
    }

    std::uint16_t pixel(int x, int y) { return fxtest::rgb565(at(x, y, 0), at(x, y, 1), at(x, y, 2)); }

private:
    Model() = default;
};

// The canvas after the frames, one drift channel per frame.
Model frames(unsigned seed, const std::vector<int>& rises)
{
    Model model(seed);
    for (int rise : rises)
        model.frame(rise);
    return model;
}

// A test font of 2 x 8 glyphs: glyph n has ink in column 1 only, in the
// rows of the set bits of n. Drawn with its pen at (10, 10), character i of
// a text lands in column 11 + i, bit k of its code in row 10 + k.
std::vector<std::uint8_t> bit_font(Sint32 magic = kFontMagic)
{
    std::vector<std::uint8_t> out;
    auto put = [&out](Sint32 v) {
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<std::uint8_t>(static_cast<Uint32>(v) >> (8 * i)));
    };
    put(magic);
    put(2);
    put(8);
    put(0);
    for (int n = 0; n < kFontGlyphs; ++n)
        for (int column = 0; column < 2; ++column)
            for (int row = 0; row < 8; ++row)
                put(column == 1 ? (n >> row) & 1 : 0);
    return out;
}

// What the font allocates and font_free releases: the record, and per glyph
// its column array and its two columns.
const char* const kFontFrees = "free 385";

std::uint16_t message_pixel(const std::string& text, std::uint16_t ink, int x, int y)
{
    const int i = x - 11;
    const int k = y - 10;
    if (i < 0 || i >= static_cast<int>(text.size()) || k < 0 || k >= 8)
        return 0;
    return (static_cast<unsigned char>(text[static_cast<size_t>(i)]) >> k) & 1 ? ink : 0;
}

Uint32 le32(const std::vector<std::uint8_t>& b, size_t at)
{
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<Uint32>(b[at + 3]) << 24;
}

// A snapshot file as a picture: the headers of a 320 x 240, 24-bit BMP are
// checked, then the rows (bottom first, blue, green, red) read.
bool read_snapshot(const std::string& path, fxtest::Picture* picture, const std::string& what)
{
    const std::vector<std::uint8_t> b = fxtest::read_file(path);
    if (b.size() != 54u + 240u * 960u) {
        ADD_FAILURE() << what << ": " << b.size() << " bytes";
        return false;
    }
    EXPECT_EQ(b[0], 'B') << what;
    EXPECT_EQ(b[1], 'M') << what;
    const Uint32 header[] = {le32(b, 2),  le32(b, 6),  le32(b, 10), le32(b, 14), le32(b, 18),
                             le32(b, 22), le32(b, 26), le32(b, 30), le32(b, 34), le32(b, 38),
                             le32(b, 42), le32(b, 46), le32(b, 50)};
    const Uint32 expected[] = {54 + 240 * 960, 0, 54, 40, 320, 240, 1 | 24 << 16, 0, 240 * 960, 0, 0, 0, 0};
    EXPECT_TRUE(std::equal(std::begin(header), std::end(header), std::begin(expected))) << what;
    *picture = fxtest::picture(kW, kH, [&b](int x, int y) {
        const size_t at = 54 + static_cast<size_t>(kH - 1 - y) * 960 + static_cast<size_t>(x) * 3;
        return Rgb{b[at + 2], b[at + 1], b[at]};
    });
    return true;
}

const std::vector<std::string> kStartUp = {
    "SDL_Init 0x220 -> 0",
    "SDL_SetVideoMode 320 240 16 0x1 -> ok",
    "SDL_ShowCursor 0",
    "SDL_JoystickOpen 0 -> null",
    "SDL_JoystickEventState 1",
};

const std::vector<std::string> kLoads = {
    "SDL_LoadBMP_RW 1 -> 320x240x24",
    "SDL_LoadBMP_RW 1 -> 321x240x24",
    "SDL_LoadBMP_RW 1 -> 320x241x24",
    "SDL_LoadBMP_RW 1 -> 322x242x24",
};

const std::vector<std::string> kHandOff = {
    "SDL_FreeSurface 320x240x24",
    "SDL_FreeSurface 321x240x24",
    "SDL_FreeSurface 320x241x24",
    "SDL_FreeSurface 322x242x24",
    "SDL_FreeSurface screen",
    "SDL_JoystickClose null",
    "chdir /usr/gp2x",
    "execl /usr/gp2x/gp2xmenu /usr/gp2x/gp2xmenu",
};

std::vector<std::string> concat(std::initializer_list<std::vector<std::string>> parts)
{
    std::vector<std::string> all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

class Driftfx : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (int i = 0; i < 4; ++i)
            fxtest::write_file(picture(i), fxtest::bmp24(kPictureW[i], kPictureH[i], [i](int x, int y) {
                                   return picture_colour(i, x, y);
                               }));
    }

    std::string picture(int i) const { return dir.file("img" + std::to_string(i + 1) + ".bmp"); }
    void write_font() const { fxtest::write_file(dir.file("font.mxf"), bit_font()); }

    // Runs driftfx with a fixed time, dumping every update; no run ever
    // shuts SDL down.
    RunResult run(std::map<std::string, std::string> env) const
    {
        env.emplace("FXHOOK_TIME", std::to_string(kTime));
        env.emplace("FXHOOK_DUMP", dir.path());
        env.emplace("FXHOOK_DUMP_AT", "all");
        RunResult r = fxtest::run_program(DRIFTFX_EXE, {}, dir.path(), env);
        EXPECT_TRUE(lines_with(r.log, "SDL_Quit").empty());
        return r;
    }

    // The screen pushed at the update against the expected 5-6-5 pixels.
    template <typename Expected>
    ::testing::AssertionResult screen_is(int update, Expected expected, const std::string& what) const
    {
        return screen_is(update, expected, what, dir);
    }
    // The same with the dumps in another folder.
    template <typename Expected>
    ::testing::AssertionResult screen_is(int update, Expected expected, const std::string& what,
                                         const TempDir& dumps) const
    {
        const std::string path = dumps.file("update" + std::to_string(update) + ".raw");
        fxtest::Dump dump;
        if (!fxtest::read_dump(path, &dump) || dump.bpp != 16)
            return ::testing::AssertionFailure() << what << ": no 16-bit dump " << path;
        return fxtest::same_picture(fxtest::picture_of(dump), fxtest::picture565(kW, kH, expected), dir, what);
    }

    // A snapshot file against the model's screen as the SDL in use saves it.
    ::testing::AssertionResult snapshot_is(const std::string& name, Model& model, const std::string& what) const
    {
        fxtest::Picture actual;
        if (!read_snapshot(dir.file(name), &actual, what))
            return ::testing::AssertionFailure() << what << ": no snapshot " << name;
        const fxtest::Picture expected = fxtest::picture(kW, kH, [&model](int x, int y) {
            const std::uint16_t p = model.pixel(x, y);
            return Rgb{fxtest::saved_channel(p >> 11, 5), fxtest::saved_channel(p >> 5 & 0x3F, 6),
                       fxtest::saved_channel(p & 0x1F, 5)};
        });
        return fxtest::same_picture(actual, expected, dir, what);
    }

    TempDir dir;
};

std::uint16_t loading_pixel(int x, int y)
{
    return message_pixel("Loading...", 0xF800, x, y);
}

std::uint16_t saved_pixel(int x, int y)
{
    return message_pixel("Snap Shot Saved.", 0xFFFF, x, y);
}

TEST_F(Driftfx, StartsUpShowsLoadingRunsAndHandsOffInOrder)
{
    write_font();
    const RunResult r = run({events(at(3, press(kButtonStart)))});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.out.empty() && r.err.empty()) << r.out << r.err;
    const std::vector<std::string> log = concat({
        kStartUp,
        {"SDL_FillRect screen all 0x0", "SDL_UpdateRect 1 0 0 320 240"},
        kLoads,
        {"srand 1234567"},
        {"SDL_PollEvent 1 -> none", "SDL_UpdateRect 2 0 0 320 240"},
        {"SDL_PollEvent 2 -> none", "SDL_UpdateRect 3 0 0 320 240"},
        // The quitting pass still shows its frame.
        {"SDL_PollEvent 3 -> 10/8", "SDL_UpdateRect 4 0 0 320 240"},
        kHandOff,
    });
    EXPECT_EQ(r.log, log);

    EXPECT_TRUE(screen_is(1, loading_pixel, "loading message"));
    for (int frame = 1; frame <= 3; ++frame) {
        Model model = frames(kTime, std::vector<int>(static_cast<size_t>(frame), 0));
        EXPECT_TRUE(screen_is(frame + 1, [&model](int x, int y) { return model.pixel(x, y); },
                              "frame " + std::to_string(frame)));
    }
}

TEST_F(Driftfx, FontIsReleasedBetweenScreenAndJoystick)
{
    struct Case {
        const char* name;
        bool font;
        std::vector<std::string> between;
    } cases[] = {
        {"font", true, {kFontFrees}},
        {"no font", false, {}},
    };
    for (const Case& c : cases) {
        std::remove(dir.file("font.mxf").c_str());
        if (c.font)
            write_font();
        const RunResult r = run({events(at(1, quit())), {"FXHOOK_FREES", "1"}});
        EXPECT_EQ(r.status, 0) << c.name;
        const auto screen = std::find(r.log.begin(), r.log.end(), "SDL_FreeSurface screen");
        const auto joystick = std::find(r.log.begin(), r.log.end(), "SDL_JoystickClose null");
        ASSERT_TRUE(screen < joystick) << c.name;
        EXPECT_EQ(std::vector<std::string>(screen + 1, joystick), c.between) << c.name;
        EXPECT_EQ(log_tail(r.log, 3)[0], "SDL_JoystickClose null") << c.name;
    }
}

TEST_F(Driftfx, ButtonTable)
{
    struct Case {
        fxtest::Event event;
        bool quits;
        int rise;  // drift from the third frame on
        bool snapshot;
    } cases[] = {
        {press(kButtonStart), true, 0, false},
        {quit(), true, 0, false},
        {press(kButtonSelect), false, 0, true},
        {press(kButtonA), false, 0, false},
        {press(kButtonB), false, 1, false},
        {press(kButtonX), false, 2, false},
        {press(kButtonUp), false, 0, false},
        {press(kButtonUpRight), false, 0, false},
        {press(kButtonL), false, 0, false},
        {press(kButtonR), false, 0, false},
        {press(kButtonY), false, 0, false},
        {press(kButtonStickClick), false, 0, false},
        {fxtest::release(kButtonStart), false, 0, false},
        {fxtest::release(kButtonSelect), false, 0, false},
        {fxtest::release(kButtonB), false, 0, false},
        {fxtest::key(), false, 0, false},
        {fxtest::key_up(), false, 0, false},
        {fxtest::motion(), false, 0, false},
        {fxtest::axis(), false, 0, false},
    };
    for (const Case& c : cases) {
        const std::string& name = c.event.word;
        std::remove(dir.file("tovi1.bmp").c_str());
        const RunResult r = run({events(at(2, c.event), at(4, quit()))});
        EXPECT_EQ(r.status, 0) << name;
        const int passes = c.quits ? 2 : 4;
        EXPECT_EQ(lines_with(r.log, "SDL_PollEvent").size(), static_cast<size_t>(passes)) << name;
        EXPECT_EQ(log_tail(r.log, kHandOff.size()), kHandOff) << name;
        EXPECT_EQ(access(dir.file("tovi1.bmp").c_str(), F_OK) == 0, c.snapshot) << name;
        EXPECT_EQ(lines_with(r.log, "SDL_SaveBMP_RW").size(), c.snapshot ? 1u : 0u) << name;

        std::vector<int> rises;
        for (int frame = 1; frame <= passes; ++frame)
            rises.push_back(frame >= 3 ? c.rise : 0);
        Model model = frames(kTime, rises);
        const int last = static_cast<int>(lines_with(r.log, "SDL_UpdateRect").size());
        EXPECT_TRUE(screen_is(last, [&model](int x, int y) { return model.pixel(x, y); }, name));
    }
}

TEST_F(Driftfx, PressQueuedBehindAnotherActsInTheNextPass)
{
    const RunResult r = run({events(at(2, press(kButtonB), press(kButtonSelect)), at(5, quit()))});
    EXPECT_EQ(r.status, 0);
    const std::vector<std::string> polls = {"SDL_PollEvent 1 -> none", "SDL_PollEvent 2 -> 10/13",
                                            "SDL_PollEvent 3 -> 10/9", "SDL_PollEvent 4 -> none",
                                            "SDL_PollEvent 5 -> 12"};
    EXPECT_EQ(lines_with(r.log, "SDL_PollEvent"), polls);
    // Green is chosen in pass 2; the snapshot holds frame 3, the first green one.
    Model model = frames(kTime, {0, 0, 1});
    EXPECT_TRUE(snapshot_is("tovi1.bmp", model, "tovi1.bmp"));
}

TEST_F(Driftfx, SnapshotsAreNumberedAndHoldTheFrameJustDrawn)
{
    write_font();
    const RunResult r =
        run({events(at(2, press(kButtonSelect)), at(3, press(kButtonSelect)), at(4, press(kButtonStart)))});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.err.empty()) << r.err;
    // Update 1 is the loading message; each snapshot adds one update.
    // The folder is synced before the flash reports the snapshot saved.
    const std::vector<std::string> pass2 = {
        "SDL_PollEvent 2 -> 10/9",      "SDL_SaveBMP_RW screen stream 1", "fsync folder -> 0",
        "SDL_FillRect screen all 0x0",  "SDL_UpdateRect 3 0 0 320 240",  "SDL_Delay 5",
        "SDL_UpdateRect 4 0 0 320 240",
    };
    const auto at_pass2 = std::find(r.log.begin(), r.log.end(), pass2[0]);
    ASSERT_LE(at_pass2 + static_cast<long>(pass2.size()), r.log.end());
    EXPECT_EQ(std::vector<std::string>(at_pass2, at_pass2 + static_cast<long>(pass2.size())), pass2);
    EXPECT_EQ(lines_with(r.log, "SDL_Delay"), (std::vector<std::string>{"SDL_Delay 5", "SDL_Delay 5"}));

    for (int update : {3, 4, 5, 6})
        EXPECT_TRUE(screen_is(update, saved_pixel, "message at update " + std::to_string(update)));
    Model second = frames(kTime, {0, 0});
    EXPECT_TRUE(snapshot_is("tovi1.bmp", second, "tovi1.bmp"));
    Model third = frames(kTime, {0, 0, 0});
    EXPECT_TRUE(snapshot_is("tovi2.bmp", third, "tovi2.bmp"));
    // The pass after a snapshot draws the whole frame again.
    Model fourth = frames(kTime, {0, 0, 0, 0});
    EXPECT_TRUE(screen_is(7, [&fourth](int x, int y) { return fourth.pixel(x, y); }, "frame 4"));
}

// The names in a folder, hidden ones too.
std::set<std::string> names_in(const std::string& folder)
{
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

TEST_F(Driftfx, SnapshotsTakeTheNextFreeNamesAndReplaceNothing)
{
    // Hard links, a file system without them, one that cannot sync a folder
    // (where sync() writes everything instead).
    const char* cases[] = {"", "nolink:1:0", "nofoldersync:1:0"};
    for (const char* fault : cases) {
        TempDir dumps;
        for (const char* name : {"tovi2.bmp", "tovi4.bmp", "tovi5.bmp"})
            std::remove(dir.file(name).c_str());
        const std::vector<std::uint8_t> first = {'B', 'M', 1}, third = {'B', 'M', 3};
        fxtest::write_file(dir.file("tovi1.bmp"), first);
        fxtest::write_file(dir.file("tovi3.bmp"), third);
        const RunResult r = run({events(at(2, press(kButtonSelect)), at(3, press(kButtonSelect)), at(4, press(kButtonSelect)),
                                         at(5, press(kButtonStart))),
                                 {"FXHOOK_FAULT", fault},
                                 {"FXHOOK_DUMP", dumps.path()}});
        EXPECT_EQ(r.status, 0) << fault;
        EXPECT_TRUE(r.err.empty()) << fault << r.err;
        const bool folder_syncs = std::strcmp(fault, "nofoldersync:1:0") != 0;
        EXPECT_EQ(lines_with(r.log, "fsync folder"),
                  std::vector<std::string>(3, folder_syncs ? "fsync folder -> 0" : "fsync folder -> -1"))
            << fault;
        EXPECT_EQ(lines_with(r.log, "sync").size(), folder_syncs ? 0u : 3u) << fault;
        // Without hard links each snapshot takes a placeholder's name, and is
        // synced again there (on FAT its size reaches the entry only so).
        const std::vector<std::string> synced_again = {"fsync tovi2.bmp -> 0", "fsync tovi4.bmp -> 0",
                                                       "fsync tovi5.bmp -> 0"};
        EXPECT_EQ(lines_with(r.log, "fsync tovi"),
                  std::strcmp(fault, "nolink:1:0") == 0 ? synced_again : std::vector<std::string>())
            << fault;
        EXPECT_EQ(fxtest::read_file(dir.file("tovi1.bmp")), first) << fault;
        EXPECT_EQ(fxtest::read_file(dir.file("tovi3.bmp")), third) << fault;
        Model model = frames(kTime, {0});
        for (const char* name : {"tovi2.bmp", "tovi4.bmp", "tovi5.bmp"}) {
            model.frame(0);
            EXPECT_TRUE(snapshot_is(name, model, std::string(name) + " " + fault));
        }
        // Nothing else is left behind.
        EXPECT_EQ(names_in(dir.path()),
                  (std::set<std::string>{"img1.bmp", "img2.bmp", "img3.bmp", "img4.bmp", "tovi1.bmp", "tovi2.bmp",
                                         "tovi3.bmp", "tovi4.bmp", "tovi5.bmp"}))
            << fault;
    }
}

TEST_F(Driftfx, AFailedSnapshotLeavesNoFileSaysSoAndTheNextPressSaves)
{
    struct Case {
        const char* fault;        // from poll 2, the first press, to poll 3, the second
        const char* folder_sync;  // the folder's sync, when the saver was given a file at all
        int error;
    } cases[] = {
        {"readonly:2:3", nullptr, EACCES},                       // the folder cannot be written
        {"fsize:2:3:200000", "fsync folder -> 0", EFBIG},        // the file cannot grow past 200000 of its 230454 bytes
        {"foldersyncio:2:3", "fsync folder -> -1", EIO},         // the name may not have reached the card
    };
    write_font();
    for (const Case& c : cases) {
        TempDir dumps;
        std::remove(dir.file("tovi1.bmp").c_str());
        const std::set<std::string> before = names_in(dir.path());
        const RunResult r = run({events(at(2, press(kButtonSelect)), at(3, press(kButtonSelect)), at(4, press(kButtonStart))),
                                 {"FXHOOK_FAULT", c.fault},
                                 {"FXHOOK_DUMP", dumps.path()}});
        EXPECT_EQ(r.status, 0) << c.fault;
        EXPECT_EQ(r.err, std::string("driftfx: snapshot tovi1.bmp not saved: ") + std::strerror(c.error) + "\n")
            << c.fault;
        // The flash, its update, the pause and the loop's update as after a save.
        std::vector<std::string> pass2 = {"SDL_PollEvent 2 -> 10/9", "SDL_FillRect screen all 0x0",
                                          "SDL_UpdateRect 3 0 0 320 240", "SDL_Delay 5",
                                          "SDL_UpdateRect 4 0 0 320 240"};
        // A file that was made is gone from the synced folder before the flash.
        if (c.folder_sync != nullptr)
            pass2.insert(pass2.begin() + 1, {"SDL_SaveBMP_RW screen stream 1", c.folder_sync});
        const auto at = std::find(r.log.begin(), r.log.end(), pass2[0]);
        ASSERT_LE(at + static_cast<long>(pass2.size()), r.log.end()) << c.fault;
        EXPECT_EQ(std::vector<std::string>(at, at + static_cast<long>(pass2.size())), pass2) << c.fault;

        const struct {
            int update;
            const char* text;
            std::uint16_t ink;
        } flashes[] = {{3, "Snap Shot Not Saved.", 0xF800}, {4, "Snap Shot Not Saved.", 0xF800},
                       {5, "Snap Shot Saved.", 0xFFFF},     {6, "Snap Shot Saved.", 0xFFFF}};
        for (const auto& f : flashes)
            EXPECT_TRUE(screen_is(f.update, [&f](int x, int y) { return message_pixel(f.text, f.ink, x, y); },
                                  std::string(c.fault) + " at update " + std::to_string(f.update), dumps));
        // The second press, after the fault, saves the frame of its pass
        // under the name the first could not take; nothing else is left.
        Model third = frames(kTime, {0, 0, 0});
        EXPECT_TRUE(snapshot_is("tovi1.bmp", third, std::string("tovi1.bmp ") + c.fault));
        std::set<std::string> after = before;
        after.insert("tovi1.bmp");
        EXPECT_EQ(names_in(dir.path()), after) << c.fault;
    }
}

// What a save cut short leaves (its temporary file, and without hard links
// the empty placeholder it made right after) is removed at the next save;
// anything else stays: names that are not quite ours, a file written in the
// last minute (another run's save), a user's empty tovi<N>.bmp, and empty
// snapshots that cannot be told from each other.
TEST_F(Driftfx, ASaveRemovesWhatASaveCutShortLeftAndNothingElse)
{
    struct File {
        const char* name;
        int bytes;  // -1: a folder
        long age;   // seconds before now of its last write
        bool stays;
    };
    const long hour = 3600;
    const std::vector<std::vector<File>> cases = {
        {
            {".tovi-Ab12Cd", 1000, hour, false},     // a save cut short
            {"tovi2.bmp", 0, hour - 1, false},       // its placeholder
            {"tovi7.bmp", 0, 2 * hour, true},        // a user's empty file
            {"tovi3.bmp", 5, hour - 1, true},        // not empty
            {"tovi08.bmp", 0, hour - 1, true},       // not a name of ours
            {".tovi-Xy98Zz", 1000, 0, true},         // a save going on now
            {".tovi-abc", 10, hour, true},           // not mkostemp's names
            {".tovi-Ab_2Cd", 10, hour, true},
            {".tovi-Ab12Cd.bak", 10, hour, true},
            {".tovi-DIRDIR", -1, hour, true},
        },
        {
            {".tovi-Qw12Er", 230454, hour, false},  // a save cut short ...
            {"tovi4.bmp", 0, hour - 1, true},       // ... and two empty files
            {"tovi6.bmp", 0, hour - 3, true},       // that could be its placeholder
        },
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        TempDir folder;
        for (int k = 0; k < 4; ++k)
            std::filesystem::copy_file(picture(k), folder.file("img" + std::to_string(k + 1) + ".bmp"));
        std::set<std::string> expected = {"img1.bmp", "img2.bmp", "img3.bmp", "img4.bmp", "tovi1.bmp"};
        const std::time_t now = std::time(nullptr);
        for (const File& f : cases[i]) {
            const std::string path = folder.file(f.name);
            if (f.bytes < 0)
                std::filesystem::create_directory(path);
            else
                fxtest::write_file(path, std::vector<std::uint8_t>(static_cast<std::size_t>(f.bytes), 'x'));
            const timespec times[2] = {{now - f.age, 0}, {now - f.age, 0}};
            ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
            if (f.stays)
                expected.insert(f.name);
        }
        const RunResult r = fxtest::run_program(
            DRIFTFX_EXE, {}, folder.path(),
            {{"FXHOOK_TIME", std::to_string(kTime)},
             events(at(2, press(kButtonSelect)), at(3, press(kButtonStart)))});
        EXPECT_EQ(r.status, 0) << i;
        EXPECT_TRUE(r.err.empty()) << i << r.err;
        EXPECT_EQ(names_in(folder.path()), expected) << "case " << i;
    }
}

// Every class of font.mxf that gives no font: the program runs on without
// the loading message, and the file stays as it was.
TEST_F(Driftfx, WithoutAUsableFontThereIsNoLoadingMessage)
{
    auto items = [](std::initializer_list<Sint32> values) {
        std::vector<std::uint8_t> out;
        for (Sint32 v : values)
            for (int i = 0; i < 4; ++i)
                out.push_back(static_cast<std::uint8_t>(static_cast<Uint32>(v) >> (8 * i)));
        return out;
    };
    auto file = [](std::vector<std::uint8_t> bytes) {
        return [bytes](const std::string& path) { fxtest::write_file(path, bytes); };
    };
    const std::string refusal = "Error invalid font file format!\n";
    struct Case {
        const char* name;
        std::function<void(const std::string&)> make;  // makes font.mxf; null: none
        std::string err;
    } cases[] = {
        {"no font", nullptr, ""},
        {"wrong magic", file(bit_font(kFontMagic + 1)), refusal},
        {"width 251", file(items({kFontMagic, kFontMaxSize + 1, 8, 0})), refusal},
        {"width -1", file(items({kFontMagic, -1, 8, 0})), refusal},
        {"height 251", file(items({kFontMagic, 8, kFontMaxSize + 1, 0})), refusal},
        {"empty", file({}), refusal},
        {"three bytes", file({0x9C, 0xFF, 0xFF}), refusal},
        // fopen opens a folder, and its first read fails: the magic reads 0.
        {"a folder", [](const std::string& path) { ASSERT_EQ(mkdir(path.c_str(), 0755), 0); }, refusal},
        // Nothing to open: no font and no message.
        {"a dangling symbolic link",
         [](const std::string& path) { ASSERT_EQ(symlink("gone/font.mxf", path.c_str()), 0); }, ""},
    };
    for (const Case& c : cases) {
        std::filesystem::remove_all(dir.file("font.mxf"));
        if (c.make)
            c.make(dir.file("font.mxf"));
        const fxtest::Files before = fxtest::files_in(dir.path());
        const RunResult r = run({events(at(1, press(kButtonSelect)), at(2, press(kButtonStart)))});
        fxtest::expect_kept(before, dir.path(), c.name);
        EXPECT_EQ(r.status, 0) << c.name;
        EXPECT_EQ(r.err, c.err) << c.name;
        // Nothing cleared or pushed before the pictures load.
        EXPECT_EQ(std::vector<std::string>(r.log.begin(), r.log.begin() + 10),
                  concat({kStartUp, kLoads, {"srand 1234567"}}))
            << c.name;
        // The snapshot flashes black without text; the effect goes on.
        EXPECT_TRUE(screen_is(1, [](int, int) { return std::uint16_t{0}; }, std::string(c.name) + " flash"));
        Model model = frames(kTime, {0, 0});
        EXPECT_TRUE(screen_is(3, [&model](int x, int y) { return model.pixel(x, y); }, c.name));
        EXPECT_EQ(log_tail(r.log, kHandOff.size()), kHandOff) << c.name;
    }
}

TEST_F(Driftfx, APictureThatDoesNotLoadEndsWith255AfterReleasing)
{
    write_font();
    struct Case {
        const char* name;
        int picture;
        bool garbage;  // else missing
        std::vector<std::string> after_loads;
    } cases[] = {
        {"img1.bmp missing", 0, false,
         {"SDL_LoadBMP_RW 1 -> null", "SDL_LoadBMP_RW 1 -> 321x240x24", "SDL_LoadBMP_RW 1 -> 320x241x24",
          "SDL_LoadBMP_RW 1 -> 322x242x24", "SDL_FreeSurface null", "SDL_FreeSurface 321x240x24",
          "SDL_FreeSurface 320x241x24", "SDL_FreeSurface 322x242x24", kFontFrees}},
        {"img4.bmp not a BMP", 3, true,
         {"SDL_LoadBMP_RW 1 -> 320x240x24", "SDL_LoadBMP_RW 1 -> 321x240x24", "SDL_LoadBMP_RW 1 -> 320x241x24",
          "SDL_LoadBMP_RW 1 -> null", "SDL_FreeSurface 320x240x24", "SDL_FreeSurface 321x240x24",
          "SDL_FreeSurface 320x241x24", "SDL_FreeSurface null", kFontFrees}},
    };
    for (const Case& c : cases) {
        SetUp();
        if (c.garbage)
            fxtest::write_file(picture(c.picture), {'B', 'M', 0, 0});
        else
            std::remove(picture(c.picture).c_str());
        const RunResult r = run({events(at(1, quit())), {"FXHOOK_FREES", "1"}});
        EXPECT_EQ(r.status, 255) << c.name;
        // No frame, no hand-off; the loaded pictures and the font go.
        const auto first_load = std::find_if(r.log.begin(), r.log.end(), [](const std::string& line) {
            return line.rfind("SDL_LoadBMP_RW", 0) == 0;
        });
        // Frees between the loads are the closing of a stream whose header
        // was refused (how many depends on the SDL); the last line counts
        // the frees at exit.
        std::vector<std::string> after_loads(first_load, r.log.end());
        if (!after_loads.empty())
            after_loads.erase(std::remove_if(after_loads.begin(), after_loads.end() - 1,
                                             [](const std::string& line) { return line.rfind("free ", 0) == 0; }),
                              after_loads.end() - 1);
        EXPECT_EQ(after_loads, c.after_loads) << c.name;
        EXPECT_EQ(std::vector<std::string>(r.log.begin(), r.log.begin() + 5), kStartUp) << c.name;
    }
}

TEST_F(Driftfx, StartUpFailuresEndWith255AtOnce)
{
    write_font();
    struct Case {
        const char* fail;
        std::vector<std::string> log;
    } cases[] = {
        {"init", {"SDL_Init 0x220 -> -1"}},
        {"video", {"SDL_Init 0x220 -> 0", "SDL_SetVideoMode 320 240 16 0x1 -> null"}},
    };
    for (const Case& c : cases) {
        const RunResult r = run({{"FXHOOK_FAIL", c.fail}, events(at(1, quit()))});
        EXPECT_EQ(r.status, 255) << c.fail;
        EXPECT_EQ(r.log, c.log) << c.fail;
        EXPECT_TRUE(r.out.empty() && r.err.empty()) << c.fail;
    }
}

} // namespace
