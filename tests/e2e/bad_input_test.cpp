// Hostile and broken input for the real fadefx and driftfx executables: every
// picture depth SDL's loader gives, odd sizes, lying and truncated files,
// things that are not files. Each case states its outcome beside it; after
// every run each file that existed before is still there, byte for byte.
// (Refused fonts and an unwritable snapshot are cases of driftfx_e2e_test.)
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <bit>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "e2e.h"

namespace {

using fxtest::at;
using fxtest::bmp;
using fxtest::Bytes;
using fxtest::events;
using fxtest::expect_kept;
using fxtest::Files;
using fxtest::files_in;
using fxtest::lines_with;
using fxtest::Rgb;
using fxtest::RunResult;
using fxtest::TempDir;

void set32(Bytes& bytes, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Raw values (a x + b y + c) & mask.
std::function<std::uint32_t(int, int)> mix(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t mask)
{
    return [=](int x, int y) {
        return (a * static_cast<std::uint32_t>(x) + b * static_cast<std::uint32_t>(y) + c) & mask;
    };
}

Bytes bmp24(int w, int h)
{
    return bmp(w, h, 24, [](int x, int y) {
                    return static_cast<std::uint32_t>((x * 7 + 3) << 16 | (y * 5 + 250) << 8 | ((x ^ y) & 0xFF));
                });
}

std::vector<Rgb> colour_ramp(int n)
{
    std::vector<Rgb> palette;
    for (int i = 0; i < n; ++i)
        palette.push_back(Rgb{static_cast<std::uint8_t>(i * 255 / (n - 1)), static_cast<std::uint8_t>(255 - i * 7),
                              static_cast<std::uint8_t>(i * 37)});
    return palette;
}

// ---- What SDL makes of a picture, read here without the programs' code ----

// A channel of a format without a palette as classic SDL 1.2.15's SDL_GetRGB
// gives it, the programs' rule under both implementations (the unit tests
// hold the rule against classic SDL): its n bits moved to the top of the
// byte, from 4 bits on with its top bits repeated below.
std::uint8_t widened(std::uint32_t raw, std::uint32_t mask)
{
    if (mask == 0)
        return 0;
    const int shift = std::countr_zero(mask);
    const int n = std::popcount(mask);
    const std::uint32_t v = (raw & mask) >> shift;
    return static_cast<std::uint8_t>(n >= 4 ? v << (8 - n) | v >> (2 * n - 8) : v << (8 - n));
}

// The picture as SDL loads it, with `add` added to the raw value of every
// pixel (wrapping at the pixel's width): colour(x, y) is its palette colour
// (SDL_GetRGB) or its channels widened as above, 0,0,0 outside the picture.
// A 15-bit picture (sdl12-compat's 5-5-5) counts as the 16-bit one classic
// SDL makes of the file.
struct Seen {
    bool loads = false;
    int w = 0, h = 0, bpp = 0;
    std::vector<Rgb> colours;
    Rgb colour(int x, int y) const
    {
        if (x >= w || y >= h || colours.empty())
            return Rgb{0, 0, 0};
        return colours[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)];
    }
};

Seen seen_by_sdl(const std::string& path, std::uint32_t add)
{
    Seen seen;
    SDL_Surface* s = SDL_LoadBMP(path.c_str());
    if (s == nullptr)
        return seen;
    const int bits = s->format->BitsPerPixel;
    if (s->w < 0 || s->h < 0 || (bits != 8 && bits != 15 && bits != 16 && bits != 24 && bits != 32)
        || (bits == 8 && s->format->palette == nullptr)) {
        // Not a picture the programs can use: they take it as not loaded.
        SDL_FreeSurface(s);
        return seen;
    }
    seen.loads = true;
    seen.w = s->w;
    seen.h = s->h;
    seen.bpp = s->format->BitsPerPixel;
    const int bytes = s->format->BytesPerPixel;
    const std::uint32_t mask = bytes == 4 ? 0xFFFFFFFFu : (1u << (8 * bytes)) - 1;
    const SDL_PixelFormat* f = s->format;
    for (int y = 0; y < s->h; ++y)
        for (int x = 0; x < s->w; ++x) {
            const std::uint8_t* p = static_cast<const std::uint8_t*>(s->pixels) + y * s->pitch + x * bytes;
            std::uint32_t raw = 0;
            for (int b = 0; b < bytes; ++b)
                raw |= static_cast<std::uint32_t>(p[b]) << (8 * b);
            raw = (raw + add) & mask;
            Rgb c{0, 0, 0};
            if (f->palette != nullptr)
                SDL_GetRGB(raw, f, &c.r, &c.g, &c.b);
            else
                c = Rgb{widened(raw, f->Rmask), widened(raw, f->Gmask), widened(raw, f->Bmask)};
            seen.colours.push_back(c);
        }
    SDL_FreeSurface(s);
    return seen;
}

// ---- Expected screens --------------------------------------------------------

std::uint8_t low_byte(float sum)
{
    return static_cast<std::uint8_t>(static_cast<std::uint32_t>(std::trunc(sum)));
}

// fadefx after `frames` frames, the picture seen with 2 x frames added: the
// screen shows its colours times the weight (S is 0,0,0), black beyond it.
std::vector<std::uint16_t> faded_screen(const Seen& seen, int frames)
{
    float weight = 1.0f;
    for (int i = 0; i < frames; ++i)
        weight += 0.3f;
    std::vector<std::uint16_t> screen(480 * 272);
    for (int y = 0; y < 272; ++y)
        for (int x = 0; x < 480; ++x) {
            const Rgb c = seen.colour(x, y);
            screen[static_cast<std::size_t>(y * 480 + x)] =
                fxtest::rgb565(low_byte(static_cast<float>(c.r) * weight), low_byte(static_cast<float>(c.g) * weight),
                               low_byte(static_cast<float>(c.b) * weight));
        }
    return screen;
}

// driftfx after its first frame with the same picture as img1..img4, so that
// no random choice matters: seeded from the picture, smoothed with red drift
// (2 x 2 mean, red + 1, green and blue - 1, column 319 and row 239 kept), the
// picture added once more.
std::vector<std::uint16_t> drifted_screen(const Seen& seen)
{
    constexpr int W = 320, H = 240;
    std::vector<Rgb> seed(W * H), canvas(W * H);
    for (int x = 0; x < W; ++x)
        for (int y = 0; y < H; ++y)
            seed[static_cast<std::size_t>(x * H + y)] = seen.colour(x, y);
    canvas = seed;
    auto at = [&](int x, int y) -> const Rgb& { return seed[static_cast<std::size_t>(x * H + y)]; };
    for (int x = 0; x < W - 1; ++x)
        for (int y = 0; y < H - 1; ++y) {
            auto mean = [&](std::uint8_t Rgb::*ch) {
                return (at(x, y).*ch + at(x + 1, y).*ch + at(x, y + 1).*ch + at(x + 1, y + 1).*ch) >> 2;
            };
            canvas[static_cast<std::size_t>(x * H + y)] = Rgb{static_cast<std::uint8_t>(mean(&Rgb::r) + 1),
                                                              static_cast<std::uint8_t>(mean(&Rgb::g) - 1),
                                                              static_cast<std::uint8_t>(mean(&Rgb::b) - 1)};
        }
    std::vector<std::uint16_t> screen(W * H);
    for (int x = 0; x < W; ++x)
        for (int y = 0; y < H; ++y) {
            const Rgb c = canvas[static_cast<std::size_t>(x * H + y)];
            const Rgb p = at(x, y);
            screen[static_cast<std::size_t>(y * W + x)] =
                fxtest::rgb565(static_cast<std::uint8_t>(c.r + p.r), static_cast<std::uint8_t>(c.g + p.g),
                               static_cast<std::uint8_t>(c.b + p.b));
        }
    return screen;
}

// The dump against the expected 5-6-5 pixels, row by row.
::testing::AssertionResult screen_is(const TempDir& dir, const std::string& dump_name, int w, int h,
                                     const std::vector<std::uint16_t>& expected, const std::string& what)
{
    fxtest::Dump dump;
    if (!fxtest::read_dump(dir.file(dump_name), &dump) || dump.bpp != 16)
        return ::testing::AssertionFailure() << what << ": no 16-bit dump " << dump_name;
    return fxtest::same_picture(fxtest::picture_of(dump), fxtest::picture565(w, h, [&expected, w](int x, int y) {
                                    return expected[static_cast<std::size_t>(y * w + x)];
                                }),
                                dir, what);
}

// ---- The picture cases -------------------------------------------------------

enum class Outcome {
    Shown,              // loads; the program runs and shows the picture's colours
    Refused,            // SDL's loader gives no picture; the program ends with 255
    ShownByCompatOnly,  // sdl12-compat loads it (Shown), classic SDL refuses it (Refused)
    ClaimRefused,       // the header claims far more than the file holds: refused
                        // before SDL's loader allocates the claim (Refused); the
                        // test does not hand it to SDL's loader either
};

Outcome on_this_sdl(Outcome outcome)
{
    if (outcome == Outcome::ShownByCompatOnly)
        return fxtest::sdl12_compat_loaded() ? Outcome::Shown : Outcome::Refused;
    if (outcome == Outcome::ClaimRefused)
        return Outcome::Refused;
    return outcome;
}

struct PictureCase {
    const char* name;
    std::function<void(const std::string& path)> make;  // writes (or makes) the picture at path
    Outcome outcome;
};

std::function<void(const std::string&)> file(Bytes bytes)
{
    return [bytes = std::move(bytes)](const std::string& path) { fxtest::write_file(path, bytes); };
}

Bytes with32(Bytes bytes, std::size_t at, std::uint32_t v)
{
    set32(bytes, at, v);
    return bytes;
}

Bytes cut(Bytes bytes, std::size_t size)
{
    bytes.resize(size);
    return bytes;
}

// Offsets in a BMP file with a 40-byte info header.
constexpr std::size_t kPixelOffset = 10, kWidth = 18, kHeight = 22, kBitCount = 28, kCompression = 30,
                      kImageSize = 34, kColoursUsed = 46;

Bytes bit_count(Bytes bytes, std::uint16_t bits)
{
    bytes[kBitCount] = static_cast<std::uint8_t>(bits);
    bytes[kBitCount + 1] = static_cast<std::uint8_t>(bits >> 8);
    return bytes;
}

const std::vector<PictureCase>& picture_cases()
{
    static const std::vector<PictureCase> cases = {
        // Every depth SDL's loader gives, a little larger than driftfx's
        // screen and smaller than fadefx's: the palette's colours or the
        // widened channels of each raw value, black beyond the picture (and
        // for fadefx's palette indices moved past the last colour).
        // sdl12-compat loads a 5-5-5 picture as a 15-bit surface; the
        // programs take it as the 16-bit one classic SDL gives.
        {"1 bit, 2 colours", file(bmp(330, 250, 1, mix(1, 1, 0, 1), {{255, 0, 0}, {0, 40, 255}})), Outcome::Shown},
        {"4 bits, 16 colours", file(bmp(330, 250, 4, mix(1, 3, 0, 15), colour_ramp(16))), Outcome::Shown},
        {"8 bits, 256 colours", file(bmp(330, 250, 8, mix(7, 1, 0, 0xFF), colour_ramp(256))), Outcome::Shown},
        {"8 bits, 5 colours used", file(bmp(330, 250, 8, mix(1, 1, 0, 3), colour_ramp(5))), Outcome::Shown},
        {"16 bits, 5-5-5", file(bmp(330, 250, 16, mix(97, 31, 0, 0x7FFF))), Outcome::Shown},
        {"16 bits, 5-6-5 bit fields", file(bmp(330, 250, 16, mix(211, 67, 0, 0xFFFF), {}, {0xF800, 0x07E0, 0x001F})),
         Outcome::Shown},
        {"24 bits", file(bmp24(330, 250)), Outcome::Shown},
        {"32 bits", file(bmp(330, 250, 32, mix(0x10307, 0x5000B, 0, ~0u))), Outcome::Shown},
        {"32 bits, bit fields",
         file(bmp(330, 250, 32, mix(0x1030700, 0x50B00, 0x7F, ~0u), {}, {0xFF000000, 0x00FF0000, 0x0000FF00})),
         Outcome::Shown},
        {"24 bits, rows top-down", file(bmp(321, -241, 24, mix(0x1000, 1, 0, 0xFFFFFF))), Outcome::Shown},
        // Sizes: the rest of the screen black; only the screen's part is used.
        {"1 x 1", file(bmp24(1, 1)), Outcome::Shown},
        {"larger than the screen, 700 x 500", file(bmp24(700, 500)), Outcome::Shown},
        {"very large, 2600 x 2000", file(bmp24(2600, 2000)), Outcome::Shown},
        // Headers that claim more than the file holds: refused, by SDL's
        // loader when it reads short, or before it allocates the claim.
        {"header claims 20000 x 20000", file(with32(with32(bmp24(2, 2), kWidth, 20000), kHeight, 20000)),
         Outcome::ClaimRefused},
        {"header claims a width of 30000", file(with32(bmp24(2, 2), kWidth, 30000)), Outcome::Refused},
        {"header claims a height of 5000", file(with32(bmp24(2, 2), kHeight, 5000)), Outcome::Refused},
        {"header claims width 0x7FFFFFFF", file(with32(bmp24(2, 2), kWidth, 0x7FFFFFFF)), Outcome::Refused},
        // Files of a few KB whose headers claim pictures of 0.75 to 17 GB:
        // refused before SDL's loader allocates the claim (sdl12-compat
        // allocated and cleared it; see run_bounded).
        {"8 bits, header claims 31 x 50000000",
         file(with32(bmp(31, 2, 8, mix(1, 1, 0, 0xFF), colour_ramp(256)), kHeight, 50000000)),
         Outcome::ClaimRefused},
        {"24 bits, header claims 1000 x 500000", file(with32(bmp24(1000, 2), kHeight, 500000)),
         Outcome::ClaimRefused},
        {"24 bits, header claims 500000000 x 1", file(with32(bmp24(1000, 1), kWidth, 500000000)),
         Outcome::ClaimRefused},
        {"32 bits, header claims 20000 x 20000 top-down",
         file(with32(with32(bmp(500, -1, 32, mix(1, 0, 0, ~0u)), kWidth, 20000), kHeight,
                     static_cast<std::uint32_t>(-20000))),
         Outcome::ClaimRefused},
        {"8 bits, height 29 with bit 29 flipped",
         file(with32(bmp(31, 29, 8, mix(1, 1, 0, 0xFF), colour_ramp(256)), kHeight, 29 | 1u << 29)),
         Outcome::ClaimRefused},
        {"24 bits, header claims 16000 x 16000", file(with32(with32(bmp24(2, 2), kWidth, 16000), kHeight, 16000)),
         Outcome::ClaimRefused},
        // Classic SDL loads these as a picture of height -2^31 over an empty
        // buffer (its own blit of the 14-pixel wide one crashes); the
        // programs release such a picture and take it as not loaded, as
        // sdl12-compat refuses the file.
        {"header claims height -2^31", file(with32(bmp24(2, 2), kHeight, 0x80000000)), Outcome::Refused},
        {"14 wide, header claims height -2^31", file(with32(bmp24(14, 2), kHeight, 0x80000000)), Outcome::Refused},
        {"8 bits, header claims height -2^31",
         file(with32(bmp(2, 2, 8, mix(0, 0, 1, 3), colour_ramp(4)), kHeight, 0x80000000)), Outcome::Refused},
        {"pixel offset past the end", file(with32(bmp24(4, 4), kPixelOffset, 100000)), Outcome::Refused},
        {"bit count 7", file(bit_count(bmp24(4, 4), 7)), Outcome::Refused},
        // Classic SDL makes a 5-bit, a 64-bit and a palette-less 8-bit
        // picture of these (its own blit of the first and last follows a
        // null pointer); the programs take them as not loaded, as
        // sdl12-compat refuses the files.
        {"bit count 0x2005", file(bit_count(bmp24(1, 4), 0x2005)), Outcome::Refused},
        {"bit count 64", file(bit_count(bmp24(1, 4), 64)), Outcome::Refused},
        {"bit count 0x1008", file(bit_count(bmp24(1, 4), 0x1008)), Outcome::Refused},
        // 2 bits per pixel: sdl12-compat loads it as an 8-bit picture,
        // classic SDL refuses it.
        {"2 bits, 4 colours", file(bmp(330, 250, 2, mix(1, 2, 0, 3), colour_ramp(4))), Outcome::ShownByCompatOnly},
        {"RLE8 compression", file(with32(bmp(4, 4, 8, mix(0, 0, 0, 0), colour_ramp(4)), kCompression, 1)),
         Outcome::Refused},
        // Size fields SDL does not rely on: the picture loads as it is.
        {"image size and file size lie", file(with32(with32(bmp24(5, 4), kImageSize, 0xFFFFFFF0), 2, 7)),
         Outcome::Shown},
        {"truncated inside the pixels", file(cut(bmp24(40, 40), 54 + 20 * 120 + 17)), Outcome::Refused},
        {"truncated inside the header", file(cut(bmp24(40, 40), 30)), Outcome::Refused},
        {"only 'BM'", file({'B', 'M'}), Outcome::Refused},
        {"empty file", file({}), Outcome::Refused},
        {"a folder", [](const std::string& path) { ASSERT_EQ(mkdir(path.c_str(), 0755), 0); }, Outcome::Refused},
        {"a dangling symbolic link",
         [](const std::string& path) { ASSERT_EQ(symlink("nowhere/none.bmp", path.c_str()), 0); },
         Outcome::Refused},
        // A colour count beyond 256: classic SDL refuses the file,
        // sdl12-compat loads it with the colours the file has.
        {"palette of 1000 colours",
         file(with32(bmp(4, 4, 8, mix(1, 0, 0, 3), colour_ramp(4)), kColoursUsed, 1000)),
         Outcome::ShownByCompatOnly},
    };
    return cases;
}

// Runs the program on the case's files under an address-space limit of a few
// GB, so that a picture loaded by its claims rather than its file fails here
// instead of taking the machine, and checks that the run stayed far below
// what the lying headers claim (0.75 to 17 GB) in memory and ended within
// seconds of CPU time: the largest true picture here holds 16 MB of pixels.
RunResult run_bounded(const char* program, const std::vector<std::string>& args, const std::string& folder,
                      const std::map<std::string, std::string>& env, const std::string& what)
{
    constexpr std::uint64_t kAddressLimit = std::uint64_t{4} << 30;
    constexpr long kGrowthKb = 256 << 10;
    constexpr double kCpuSeconds = 10;
    RunResult r = fxtest::run_program(program, args, folder, env, kAddressLimit);
    EXPECT_LT(r.peak_kb, r.start_kb + kGrowthKb) << what << ": peak " << r.peak_kb << " KB";
    EXPECT_LT(r.cpu_seconds, kCpuSeconds) << what;
    return r;
}

class BadPicture : public ::testing::TestWithParam<std::size_t> {
protected:
    const PictureCase& the_case() const { return picture_cases()[GetParam()]; }
    TempDir dir;
};

// A case's name as a test name: letters and digits, '_' for the rest.
std::string test_name(const char* text)
{
    std::string name;
    for (const char* c = text; *c != 0; ++c)
        name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
    return name;
}

std::string case_name(const ::testing::TestParamInfo<std::size_t>& info)
{
    return test_name(picture_cases()[info.param].name);
}

TEST_P(BadPicture, Fadefx)
{
    const PictureCase& c = the_case();
    c.make(dir.file("picture.bmp"));
    const Files before = files_in(dir.path());
    const Seen seen = c.outcome == Outcome::ClaimRefused ? Seen{} : seen_by_sdl(dir.file("picture.bmp"), 4);
    const Outcome outcome = on_this_sdl(c.outcome);
    ASSERT_EQ(seen.loads, outcome == Outcome::Shown) << c.name << ": SDL's loader disagrees with the case";

    const RunResult r =
        run_bounded(FADEFX_EXE, {"picture.bmp"}, dir.path(),
                    {events(at(2, fxtest::quit())), {"FXHOOK_DUMP", dir.path()}, {"FXHOOK_DUMP_AT", "2"}}, c.name);
    expect_kept(before, dir.path(), c.name);
    EXPECT_TRUE(r.out.empty() && r.err.empty()) << c.name << ": " << r.out << r.err;
    if (outcome == Outcome::Refused) {
        // Status 255 straight after the load (a surface of negative size
        // that SDL handed over is freed first): no blit, no frame, no
        // SDL_Quit, no hand-off.
        EXPECT_EQ(r.status, 255) << c.name;
        const std::vector<std::string> loads = lines_with(r.log, "SDL_LoadBMP_RW");
        ASSERT_EQ(loads.size(), 1u) << c.name;
        const bool handed_over = loads[0] != "SDL_LoadBMP_RW 1 -> null";
        EXPECT_EQ(lines_with(r.log, "SDL_FreeSurface").size(), handed_over ? 1u : 0u) << c.name;
        EXPECT_EQ(r.log.back(), handed_over ? "SDL_FreeSurface " + loads[0].substr(20) : loads[0]) << c.name;
        for (const char* call : {"SDL_BlitSurface", "SDL_PollEvent", "SDL_Quit", "chdir", "execl"})
            EXPECT_TRUE(lines_with(r.log, call).empty()) << c.name << ": " << call;
        return;
    }
    // Two frames, then the hand-off with the picture freed.
    EXPECT_EQ(r.status, 0) << c.name;
    EXPECT_EQ(lines_with(r.log, "SDL_FreeSurface").size(), 2u) << c.name;
    EXPECT_EQ(lines_with(r.log, "execl").size(), 1u) << c.name;
    EXPECT_TRUE(screen_is(dir, "update2.raw", 480, 272, faded_screen(seen, 2), c.name));
}

TEST_P(BadPicture, Driftfx)
{
    const PictureCase& c = the_case();
    const bool shown = on_this_sdl(c.outcome) == Outcome::Shown;
    // A picture that loads stands for all four; one that does not takes one
    // place among good ones, a different place from case to case.
    const int bad_place = static_cast<int>(GetParam() % 4) + 1;
    for (int i = 1; i <= 4; ++i) {
        const std::string path = dir.file("img" + std::to_string(i) + ".bmp");
        if (shown || i == bad_place)
            c.make(path);
        else
            fxtest::write_file(path, bmp24(320, 240));
    }
    const Files before = files_in(dir.path());
    const Seen seen = c.outcome == Outcome::ClaimRefused
                          ? Seen{}
                          : seen_by_sdl(dir.file("img" + std::to_string(bad_place) + ".bmp"), 0);
    ASSERT_EQ(seen.loads, shown) << c.name << ": SDL's loader disagrees with the case";

    const RunResult r =
        run_bounded(DRIFTFX_EXE, {}, dir.path(),
                    {events(at(1, fxtest::press(kButtonStart))), {"FXHOOK_DUMP", dir.path()}, {"FXHOOK_DUMP_AT", "1"}}, c.name);
    expect_kept(before, dir.path(), c.name);
    EXPECT_TRUE(r.out.empty() && r.err.empty()) << c.name << ": " << r.out << r.err;
    EXPECT_EQ(lines_with(r.log, "SDL_LoadBMP_RW").size(), 4u) << c.name;
    EXPECT_TRUE(lines_with(r.log, "SDL_Quit").empty()) << c.name;
    if (!shown) {
        // Status 255 after the load step: the three pictures that loaded are
        // freed (the font too; the sanitizer build would report it leaked),
        // nothing is seeded, no frame, no hand-off.
        EXPECT_EQ(r.status, 255) << c.name;
        EXPECT_EQ(lines_with(r.log, "SDL_FreeSurface 320x240x24").size(), 3u) << c.name;
        EXPECT_TRUE(lines_with(r.log, "srand").empty()) << c.name;
        EXPECT_TRUE(lines_with(r.log, "SDL_PollEvent").empty()) << c.name;
        EXPECT_TRUE(lines_with(r.log, "chdir").empty() && lines_with(r.log, "execl").empty()) << c.name;
        return;
    }
    // One frame, then the hand-off with the four pictures freed.
    EXPECT_EQ(r.status, 0) << c.name;
    EXPECT_EQ(lines_with(r.log, "SDL_FreeSurface").size(), 5u) << c.name;
    EXPECT_EQ(lines_with(r.log, "execl").size(), 1u) << c.name;
    EXPECT_TRUE(screen_is(dir, "update1.raw", 320, 240, drifted_screen(seen), c.name));
}

INSTANTIATE_TEST_SUITE_P(Matrix, BadPicture, ::testing::Range<std::size_t>(0, picture_cases().size()), case_name);

// ---- Pictures made by ImageMagick ------------------------------------------------

// How the programs read a picture's pixels: through a palette (bits 8: every
// palette depth comes as one byte a pixel), or as channels at these masks.
struct Layout {
    int bits;
    std::uint32_t red, green, blue;
};
constexpr Layout kPalette{8, 0, 0, 0};
constexpr Layout k888{24, 0xFF0000, 0x00FF00, 0x0000FF};
constexpr Layout k8888{32, 0xFF0000, 0x00FF00, 0x0000FF};
constexpr Layout k565{16, 0xF800, 0x07E0, 0x001F};
constexpr Layout k555{16, 0x7C00, 0x03E0, 0x001F};
constexpr Layout k444{16, 0x0F00, 0x00F0, 0x000F};

// A BMP that ImageMagick writes from the 480 x 272 source: the source,
// these options, then the output as FORMAT:picture.bmp.
struct MadeCase {
    const char* name;
    std::vector<std::string> options;
    const char* format;  // BMP (ImageMagick's default: a 108 or 124-byte header), BMP3 (40 bytes), BMP2 (OS/2)
    int file_bits;       // the bit count ImageMagick writes
    Layout layout;
    Outcome outcome;
};

const std::vector<MadeCase>& made_cases()
{
    const std::vector<std::string> alpha60 = {"-alpha", "set", "-channel", "A", "-evaluate", "set", "60%", "+channel"};
    static const std::vector<MadeCase> cases = {
        {"24-bit", {}, "BMP", 24, k888, Outcome::Shown},
        {"24-bit BMP3", {}, "BMP3", 24, k888, Outcome::Shown},
        {"24-bit BMP2", {}, "BMP2", 24, k888, Outcome::Shown},
        {"24-bit grey", {"-type", "Grayscale"}, "BMP", 24, k888, Outcome::Shown},
        {"32-bit with alpha", alpha60, "BMP", 32, k8888, Outcome::Shown},
        // Classic SDL reads the colour table of a palette picture with a
        // 124-byte header from inside the header; the programs mend it.
        {"8-bit", {"-colors", "256", "-compress", "none"}, "BMP", 8, kPalette, Outcome::Shown},
        {"8-bit BMP3", {"-colors", "256", "-compress", "none"}, "BMP3", 8, kPalette, Outcome::Shown},
        {"8-bit BMP2", {"-colors", "256"}, "BMP2", 8, kPalette, Outcome::Shown},
        {"4-bit", {"-colors", "16"}, "BMP", 4, kPalette, Outcome::Shown},
        {"4-bit BMP3", {"-colors", "16", "-compress", "none"}, "BMP3", 4, kPalette, Outcome::Shown},
        {"1-bit", {"-monochrome"}, "BMP", 1, kPalette, Outcome::Shown},
        {"1-bit BMP3", {"-monochrome"}, "BMP3", 1, kPalette, Outcome::Shown},
        // Run-length 8-bit, what ImageMagick writes for up to 256 colours
        // unless told otherwise: classic SDL refuses it.
        {"8-bit run-length", {"-colors", "256"}, "BMP", 8, kPalette, Outcome::ShownByCompatOnly},
        {"8-bit run-length BMP3", {"-colors", "256"}, "BMP3", 8, kPalette, Outcome::ShownByCompatOnly},
        {"16-bit 5-6-5", {"-define", "bmp:subtype=RGB565"}, "BMP", 16, k565, Outcome::Shown},
        {"16-bit 5-5-5", {"-define", "bmp:subtype=RGB555"}, "BMP", 16, k555, Outcome::Shown},
        {"16-bit ARGB1555", {"-alpha", "set", "-define", "bmp:subtype=ARGB1555"}, "BMP", 16, k555, Outcome::Shown},
        {"16-bit ARGB4444", {"-alpha", "set", "-define", "bmp:subtype=ARGB4444"}, "BMP", 16, k444, Outcome::Shown},
    };
    return cases;
}

// The source: every byte value in every channel, in no smooth order.
Rgb source_colour(int x, int y)
{
    return Rgb{static_cast<std::uint8_t>(x * 7 + y * 3), static_cast<std::uint8_t>(y * 11 + x / 2),
               static_cast<std::uint8_t>((x ^ y) * 5)};
}

// ImageMagick in the folder, without the hook or the sanitizer runtime.
// ImageMagick in the folder, as it is on this machine: without the hook,
// the sanitizer runtime or a cross build's emulator.
RunResult imagemagick(const std::vector<std::string>& args, const std::string& folder)
{
    auto quoted = [](const std::string& word) {
        std::string out = "'";
        for (char c : word)
            out += c == '\'' ? std::string("'\\''") : std::string(1, c);
        return out + "'";
    };
    std::string command = "cd " + quoted(folder) + " && LD_PRELOAD= " + quoted(IMAGEMAGICK);
    for (const std::string& arg : args)
        command += " " + quoted(arg);
    command += " >.im-out 2>.im-err";
    const int status = std::system(command.c_str());
    RunResult r;
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    const Bytes out = fxtest::read_file(folder + "/.im-out");
    const Bytes err = fxtest::read_file(folder + "/.im-err");
    r.out.assign(out.begin(), out.end());
    r.err.assign(err.begin(), err.end());
    std::remove((folder + "/.im-out").c_str());
    std::remove((folder + "/.im-err").c_str());
    return r;
}

// The bit count in a BMP file's header (OS/2 headers of 12 bytes too).
int file_bit_count(const Bytes& file)
{
    if (file.size() < 30)
        return -1;
    const std::size_t at = file[14] == 12 ? 24 : kBitCount;
    return file[at] | file[at + 1] << 8;
}

// The colours the programs give a picture that ImageMagick reads as `read`
// (red, green, blue bytes, row by row), after `add` went to every raw value.
// A palette picture: add is a multiple of 256, so every index is back where
// it was and shows ImageMagick's colour. Channels at masks: each holds the
// top bits of ImageMagick's byte, add goes to the packed value (carrying
// from channel to channel, lost above the top one), and the channels are
// widened by the rule.
Seen programs_see(const std::string& read, const Layout& layout, std::uint32_t add)
{
    Seen seen;
    seen.loads = true;
    seen.w = 480;
    seen.h = 272;
    seen.bpp = layout.bits;
    for (std::size_t i = 0; i + 2 < read.size(); i += 3) {
        const std::uint8_t c[3] = {static_cast<std::uint8_t>(read[i]), static_cast<std::uint8_t>(read[i + 1]),
                                   static_cast<std::uint8_t>(read[i + 2])};
        if (layout.bits == 8) {
            seen.colours.push_back(Rgb{c[0], c[1], c[2]});
            continue;
        }
        const std::uint32_t masks[3] = {layout.red, layout.green, layout.blue};
        std::uint32_t raw = 0;
        for (int ch = 0; ch < 3; ++ch)
            raw |= static_cast<std::uint32_t>(c[ch] >> (8 - std::popcount(masks[ch]))) << std::countr_zero(masks[ch]);
        raw += add;
        seen.colours.push_back(Rgb{widened(raw, layout.red), widened(raw, layout.green), widened(raw, layout.blue)});
    }
    return seen;
}

class MadePicture : public ::testing::TestWithParam<std::size_t> {};

// Each BMP that ImageMagick writes, shown by both programs or refused as
// the case says. A shown picture gives the colours ImageMagick reads from
// the file, through each program's passes: fadefx's frame after its raw
// values moved on (frame 128 for a palette, whose indices are then back;
// frame 2 otherwise), driftfx's first frame with the picture in all four
// places. So every shown picture gives the same pixels under both SDL
// implementations.
TEST_P(MadePicture, BothProgramsShowTheColoursImageMagickReads)
{
    const MadeCase& c = made_cases()[GetParam()];
    ASSERT_STRNE(IMAGEMAGICK, "") << "ImageMagick is not installed (bash scripts/deps.sh installs it)";
    TempDir dir;
    fxtest::write_file(dir.file("source.bmp"), fxtest::bmp24(480, 272, source_colour));
    std::vector<std::string> make{"source.bmp"};
    make.insert(make.end(), c.options.begin(), c.options.end());
    make.push_back(std::string(c.format) + ":picture.bmp");
    const RunResult made = imagemagick(make, dir.path());
    ASSERT_EQ(made.status, 0) << made.err;
    ASSERT_EQ(file_bit_count(fxtest::read_file(dir.file("picture.bmp"))), c.file_bits) << c.name;
    const RunResult read = imagemagick({"picture.bmp", "-depth", "8", "rgb:-"}, dir.path());
    ASSERT_EQ(read.status, 0) << read.err;
    ASSERT_EQ(read.out.size(), 480u * 272u * 3u) << c.name;
    // ImageMagick reads a 4-bit channel v as v x 16 (15 as 240), the
    // programs as classic SDL does, v x 17 (15 as 255); every other channel
    // ImageMagick reads as the programs do.
    const Seen unmoved = programs_see(read.out, c.layout, 0);
    if (c.layout.red != 0x0F00) {
        for (std::size_t i = 0; i < unmoved.colours.size(); ++i) {
            ASSERT_EQ(unmoved.colours[i], (Rgb{static_cast<std::uint8_t>(read.out[3 * i]),
                                               static_cast<std::uint8_t>(read.out[3 * i + 1]),
                                               static_cast<std::uint8_t>(read.out[3 * i + 2])}))
                << c.name << ": pixel " << i;
        }
    }
    for (int i = 1; i <= 4; ++i)
        std::filesystem::copy_file(dir.file("picture.bmp"), dir.file("img" + std::to_string(i) + ".bmp"));
    const Files before = files_in(dir.path());
    const bool shown = on_this_sdl(c.outcome) == Outcome::Shown;

    const int frames = c.layout.bits == 8 ? 128 : 2;
    const std::string last = std::to_string(frames);
    const RunResult fade = fxtest::run_program(
        FADEFX_EXE, {"picture.bmp"}, dir.path(),
        {events(at(frames, fxtest::quit())), {"FXHOOK_DUMP", dir.path()}, {"FXHOOK_DUMP_AT", last}});
    EXPECT_EQ(fade.status, shown ? 0 : 255) << c.name << ": fadefx " << fade.err;
    if (shown) {
        const std::vector<std::uint16_t> faded =
            faded_screen(programs_see(read.out, c.layout, 2u * static_cast<std::uint32_t>(frames)), frames);
        EXPECT_TRUE(screen_is(dir, "update" + last + ".raw", 480, 272, faded, std::string(c.name) + ", fadefx"));
    }

    const RunResult drift =
        fxtest::run_program(DRIFTFX_EXE, {}, dir.path(),
                            {events(at(1, fxtest::press(kButtonStart))), {"FXHOOK_DUMP", dir.path()},
                             {"FXHOOK_DUMP_AT", "1"}});
    EXPECT_EQ(drift.status, shown ? 0 : 255) << c.name << ": driftfx " << drift.err;
    if (shown) {
        EXPECT_TRUE(
            screen_is(dir, "update1.raw", 320, 240, drifted_screen(unmoved), std::string(c.name) + ", driftfx"));
    }
    expect_kept(before, dir.path(), c.name);
}

INSTANTIATE_TEST_SUITE_P(ImageMagick, MadePicture, ::testing::Range<std::size_t>(0, made_cases().size()),
                         [](const ::testing::TestParamInfo<std::size_t>& info) {
                             return test_name(made_cases()[info.param].name);
                         });

} // namespace
