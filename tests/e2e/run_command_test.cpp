// scripts/run.sh with pictures of one's own, headless: each picture is made
// into a 24-bit BMP of the program's screen size (scaled to cover it and
// centred) in a run folder of its own, the original is only read, and the
// recorder then shows the effect on it. The script runs on this build
// (FX_BUILD_DIR) with its run folder in the test's folder (FX_PICTURES_DIR).
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "e2e.h"

namespace {

using fxtest::RunResult;
using fxtest::TempDir;
using Bytes = std::vector<std::uint8_t>;

std::uint32_t le32(const Bytes& b, std::size_t at)
{
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

std::uint32_t be32(const Bytes& b, std::size_t at)
{
    return static_cast<std::uint32_t>(b[at]) << 24 | b[at + 1] << 16 | b[at + 2] << 8 | b[at + 3];
}

// Runs a command in the folder as a person would, without the hook or the
// sanitizer runtime; the recorder still gets the sanitizer options.
RunResult run(const std::string& program, const std::vector<std::string>& args, const std::string& folder,
              std::map<std::string, std::string> env = {})
{
    env["LD_PRELOAD"] = "";
    return fxtest::run_program(program, args, folder, env);
}

RunResult run_script(const std::vector<std::string>& args, const std::string& folder)
{
    std::vector<std::string> all{RUN_SCRIPT};
    all.insert(all.end(), args.begin(), args.end());
    // No display: the recorder, two frames. The SDL the tests run against.
    return run("/bin/bash", all, folder,
               {{"FX_BUILD_DIR", FX_BUILD_DIR},
                {"FX_PICTURES_DIR", folder + "/run"},
                {"FX_FRAMES", "2"},
                {"FX_SDL", SDL_Linked_Version()->patch >= 50 ? "compat" : "classic"},
                {"DISPLAY", ""},
                {"WAYLAND_DISPLAY", ""}});
}

// A BMP as run.sh makes it: 40-byte header, 24 bits, no compression.
void expect_bmp24(const Bytes& bmp, std::uint32_t w, std::uint32_t h, const std::string& what)
{
    ASSERT_GE(bmp.size(), 54u) << what;
    EXPECT_EQ(bmp[0], 'B') << what;
    EXPECT_EQ(bmp[1], 'M') << what;
    EXPECT_EQ(le32(bmp, 14), 40u) << what;
    EXPECT_EQ(le32(bmp, 18), w) << what;
    EXPECT_EQ(le32(bmp, 22), h) << what;
    EXPECT_EQ(bmp[28] | bmp[29] << 8, 24) << what;
    EXPECT_EQ(le32(bmp, 30), 0u) << what;
    EXPECT_EQ(bmp.size(), 54u + (w * 3 + 3) / 4 * 4 * h) << what;
}

// A recorded frame's size, from its PNG header.
void expect_frame(const std::string& path, std::uint32_t w, std::uint32_t h)
{
    const Bytes png = fxtest::read_file(path);
    ASSERT_GE(png.size(), 24u) << path;
    EXPECT_EQ(be32(png, 16), w) << path;
    EXPECT_EQ(be32(png, 20), h) << path;
}

// Red, green, blue of pixel (x, y) of a bottom-up 24-bit BMP.
fxtest::Rgb bmp_pixel(const Bytes& bmp, int x, int y)
{
    const std::size_t w = le32(bmp, 18), h = le32(bmp, 22);
    const std::size_t at = 54 + (h - 1 - static_cast<std::size_t>(y)) * ((w * 3 + 3) / 4 * 4) + 3 * x;
    return fxtest::Rgb{bmp[at + 2], bmp[at + 1], bmp[at]};
}

class RunCommand : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (fxtest::emulated_build())
            GTEST_SKIP() << "run.sh starts the build's programs on this machine, which cannot run a cross build's";
        ASSERT_STRNE(IMAGEMAGICK, "") << "ImageMagick is not installed (bash scripts/deps.sh installs it)";
        // 960 x 400: red on the left 200 columns, blue on the right 200,
        // green between. Scaled to cover 480 x 272 it is 653 wide, and
        // centring cuts 86 columns from each side: 50 red ones are left on
        // the left, 50 blue ones on the right, and no border anywhere.
        const RunResult made = run(IMAGEMAGICK,
                                   {"-size", "960x400", "xc:lime", "-fill", "red", "-draw", "rectangle 0,0 199,399",
                                    "-fill", "blue", "-draw", "rectangle 760,0 959,399", "photo.png"},
                                   dir.path());
        ASSERT_EQ(made.status, 0) << made.err;
        photo = fxtest::read_file(dir.file("photo.png"));
    }
    TempDir dir;
    Bytes photo;
};

TEST_F(RunCommand, FadefxStartsOnABmpOfItsSizeMadeFromAPng)
{
    const RunResult r = run_script({"fadefx", "photo.png"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(fxtest::read_file(dir.file("photo.png")) == photo) << "photo.png changed";
    const Bytes bmp = fxtest::read_file(dir.file("run/picture.bmp"));
    expect_bmp24(bmp, 480, 272, "picture.bmp");
    if (HasFatalFailure())
        return;
    const fxtest::Rgb red{255, 0, 0}, green{0, 255, 0}, blue{0, 0, 255};
    EXPECT_EQ(bmp_pixel(bmp, 20, 136), red);
    EXPECT_EQ(bmp_pixel(bmp, 240, 136), green);
    EXPECT_EQ(bmp_pixel(bmp, 460, 136), blue);
    EXPECT_EQ(bmp_pixel(bmp, 240, 0), green);
    EXPECT_EQ(bmp_pixel(bmp, 240, 271), green);
    EXPECT_EQ(bmp_pixel(bmp, 80, 136), green);
    // The recorder ran fadefx on it.
    expect_frame(dir.file("run/recording/frame0002.png"), 480, 272);
    EXPECT_NE(r.out.find("run/recording"), std::string::npos) << r.out;
}

// driftfx takes up to four pictures, in turn for img1.bmp to img4.bmp, and
// the font from the build's run folder. Too many pictures, or a file that
// is no picture, end the command before any program starts.
TEST_F(RunCommand, DriftfxTakesPicturesInTurnAndBadOnesStopTheCommand)
{
    const RunResult second = run(IMAGEMAGICK, {"-size", "90x300", "gradient:yellow-purple", "second.gif"}, dir.path());
    ASSERT_EQ(second.status, 0) << second.err;
    const Bytes gif = fxtest::read_file(dir.file("second.gif"));
    const RunResult r = run_script({"driftfx", "photo.png", dir.file("second.gif")}, dir.path());
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(fxtest::read_file(dir.file("photo.png")) == photo) << "photo.png changed";
    EXPECT_TRUE(fxtest::read_file(dir.file("second.gif")) == gif) << "second.gif changed";
    Bytes img[4];
    for (int i = 0; i < 4; ++i) {
        img[i] = fxtest::read_file(dir.file("run/img" + std::to_string(i + 1) + ".bmp"));
        expect_bmp24(img[i], 320, 240, "img" + std::to_string(i + 1));
    }
    EXPECT_TRUE(img[0] == img[2] && img[1] == img[3] && img[0] != img[1]);
    EXPECT_FALSE(fxtest::read_file(dir.file("run/font.mxf")).empty());
    expect_frame(dir.file("run/recording/frame0002.png"), 320, 240);

    fxtest::write_file(dir.file("notes.jpg"), {'n', 'o', 't', 'e', 's'});
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* says;
    } refusals[] = {
        {{"fadefx", "photo.png", "photo.png"}, 2, "fadefx takes at most 1 picture"},
        {{"driftfx", "photo.png", "photo.png", "photo.png", "photo.png", "photo.png"}, 2,
         "driftfx takes at most 4 picture"},
        {{"fadefx", "notes.jpg"}, 1, "cannot make a picture of"},
        {{"fadefx", "missing.png"}, 1, "cannot make a picture of"},
    };
    for (const Case& c : refusals) {
        TempDir other;
        std::filesystem::copy_file(dir.file("photo.png"), other.file("photo.png"));
        std::filesystem::copy_file(dir.file("notes.jpg"), other.file("notes.jpg"));
        const RunResult bad = run_script(c.args, other.path());
        EXPECT_EQ(bad.status, c.status) << c.args[1];
        EXPECT_NE(bad.err.find(c.says), std::string::npos) << bad.err;
        // Nothing was started or left: no picture, no recording.
        EXPECT_FALSE(std::filesystem::exists(other.file("run/picture.bmp"))) << c.args[1];
        EXPECT_FALSE(std::filesystem::exists(other.file("run/recording"))) << c.args[1];
        if (std::filesystem::exists(other.file("run"))) {
            EXPECT_TRUE(std::filesystem::is_empty(other.file("run"))) << c.args[1];
        }
    }
}

// --help and -h print the usage, both programs and one line for each setting
// the command and the programs take, and start nothing.
TEST(RunCommandHelp, PrintsUsageProgramsAndSettings)
{
    if (fxtest::emulated_build())
        GTEST_SKIP() << "run.sh is a script of this machine; a cross build's tests run under the emulator";
    for (const std::string flag : {"--help", "-h"}) {
        TempDir dir;
        const RunResult r = run_script({flag}, dir.path());
        EXPECT_EQ(r.status, 0) << flag << r.err;
        EXPECT_EQ(r.err, "") << flag;
        EXPECT_EQ(r.out.rfind("usage: bash scripts/run.sh [fadefx|driftfx] [PICTURE...]\n", 0), 0u) << r.out;
        for (const char* program : {"\n  fadefx [PICTURE]", "\n  driftfx [PICTURE...]"})
            EXPECT_NE(r.out.find(program), std::string::npos) << flag << " lacks" << program;
        for (const char* setting : {"FX_FPS=N ", "FX_SCALE=N ", "FX_FULLSCREEN=1 ", "FX_SDL=classic ", "FX_FRAMES=N ",
                                    "FX_PICTURES_DIR=DIR ", "FX_BUILD_DIR=DIR "})
            EXPECT_NE(r.out.find(std::string("\n  ") + setting), std::string::npos) << flag << " lacks " << setting;
        EXPECT_TRUE(std::filesystem::is_empty(dir.path())) << flag << " left files";
    }
}

} // namespace
