// Hostile and broken input for the real fadefx and driftfx executables: every
// picture depth SDL's loader gives, odd sizes, lying and truncated files,
// things that are not files, refused fonts and an unwritable snapshot. Each
// case states its outcome beside it; after every run each file that existed
// before is still there, byte for byte.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "e2e.h"

namespace {

using fxtest::Dump;
using fxtest::lines_with;
using fxtest::Rgb;
using fxtest::RunResult;
using fxtest::TempDir;
using Bytes = std::vector<std::uint8_t>;

// sdl12-compat reports itself as 1.2.50 or later; classic SDL is 1.2.15.
bool compat_sdl()
{
    return SDL_Linked_Version()->patch >= 50;
}

// ---- BMP files of every depth, written byte by byte ----------------------

void put16(Bytes& out, std::uint32_t v)
{
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void put32(Bytes& out, std::uint32_t v)
{
    put16(out, v);
    put16(out, v >> 16);
}

void set32(Bytes& bytes, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}

// A w x h picture (h negative: rows stored top-down) of 1, 4, 8, 16, 24 or 32
// bits per pixel; raw(x, y) is a pixel's stored value, the palette serves
// depths up to 8, and masks (red, green, blue) make it BI_BITFIELDS.
Bytes bmp(int w, int h, int bpp, const std::function<std::uint32_t(int, int)>& raw,
          const std::vector<Rgb>& palette = {}, const std::vector<std::uint32_t>& masks = {})
{
    const int rows = std::abs(h);
    const std::size_t row_bytes = (static_cast<std::size_t>(w) * static_cast<std::size_t>(bpp) + 31) / 32 * 4;
    Bytes image;
    for (int i = 0; i < rows; ++i) {
        const int y = h > 0 ? rows - 1 - i : i;
        Bytes row(row_bytes, 0);
        for (int x = 0; x < w; ++x) {
            const std::uint32_t v = raw(x, y);
            if (bpp < 8) {
                const int bit = x * bpp;
                row[static_cast<std::size_t>(bit / 8)] |= static_cast<std::uint8_t>(v << (8 - bpp - bit % 8));
            } else {
                for (int b = 0; b < bpp / 8; ++b)
                    row[static_cast<std::size_t>(x * (bpp / 8) + b)] = static_cast<std::uint8_t>(v >> (8 * b));
            }
        }
        image.insert(image.end(), row.begin(), row.end());
    }
    const std::uint32_t extra = static_cast<std::uint32_t>(masks.size() * 4 + palette.size() * 4);
    const std::uint32_t offset = 14 + 40 + extra;
    Bytes out{'B', 'M'};
    put32(out, offset + static_cast<std::uint32_t>(image.size()));
    put32(out, 0);
    put32(out, offset);
    put32(out, 40);
    put32(out, static_cast<std::uint32_t>(w));
    put32(out, static_cast<std::uint32_t>(h));
    put16(out, 1);
    put16(out, static_cast<std::uint32_t>(bpp));
    put32(out, masks.empty() ? 0 : 3);
    put32(out, static_cast<std::uint32_t>(image.size()));
    put32(out, 2835);
    put32(out, 2835);
    put32(out, static_cast<std::uint32_t>(palette.size()));
    put32(out, 0);
    for (std::uint32_t m : masks)
        put32(out, m);
    for (const Rgb& c : palette) {
        out.push_back(c.b);
        out.push_back(c.g);
        out.push_back(c.r);
        out.push_back(0);
    }
    out.insert(out.end(), image.begin(), image.end());
    return out;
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

// The picture as SDL loads it, with `add` added to the raw value of every
// pixel (wrapping at the pixel's width): colour(x, y) is what SDL_GetRGB gives
// for it, 0,0,0 outside the picture and for a depth that pixel access does
// not serve.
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
    if (seen.bpp == 8 || seen.bpp == 16 || seen.bpp == 24 || seen.bpp == 32)
        for (int y = 0; y < s->h; ++y)
            for (int x = 0; x < s->w; ++x) {
                const std::uint8_t* p = static_cast<const std::uint8_t*>(s->pixels) + y * s->pitch + x * bytes;
                std::uint32_t raw = 0;
                for (int b = 0; b < bytes; ++b)
                    raw |= static_cast<std::uint32_t>(p[b]) << (8 * b);
                Rgb c{0, 0, 0};
                SDL_GetRGB((raw + add) & mask, s->format, &c.r, &c.g, &c.b);
                seen.colours.push_back(c);
            }
    SDL_FreeSurface(s);
    return seen;
}

// ---- Files kept ------------------------------------------------------------

using Files = std::map<std::string, Bytes>;

// Every regular file below the folder, by relative path.
Files files_in(const std::string& folder)
{
    Files files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        if (entry.is_regular_file() && !entry.is_symlink())
            files[std::filesystem::relative(entry.path(), folder).string()] = fxtest::read_file(entry.path());
    return files;
}

void expect_kept(const Files& before, const std::string& folder, const std::string& what)
{
    for (const auto& [name, bytes] : before) {
        const std::string path = folder + "/" + name;
        struct stat info{};
        ASSERT_EQ(lstat(path.c_str(), &info), 0) << what << ": " << name << " was removed";
        EXPECT_TRUE(fxtest::read_file(path) == bytes) << what << ": " << name << " changed";
    }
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

void expect_screen(const std::string& dump_path, int w, int h, const std::vector<std::uint16_t>& expected,
                   const std::string& what)
{
    Dump dump;
    ASSERT_TRUE(fxtest::read_dump(dump_path, &dump)) << what;
    ASSERT_EQ(dump.w, w) << what;
    ASSERT_EQ(dump.h, h) << what;
    int wrong = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (dump.pixel16(x, y) != expected[static_cast<std::size_t>(y * w + x)] && ++wrong <= 3)
                ADD_FAILURE() << what << ": pixel " << x << "," << y << " is " << dump.pixel16(x, y) << ", not "
                              << expected[static_cast<std::size_t>(y * w + x)];
    EXPECT_EQ(wrong, 0) << what;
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
        return compat_sdl() ? Outcome::Shown : Outcome::Refused;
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
        // screen and smaller than fadefx's: the colours SDL_GetRGB gives for
        // each raw value, black beyond the picture (and for fadefx's
        // palette indices moved past the last colour). sdl12-compat loads a
        // 5-5-5 picture as a 15-bit surface, which pixel access does not
        // serve: the picture then reads as black.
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

std::string case_name(const ::testing::TestParamInfo<std::size_t>& info)
{
    std::string name;
    for (char c : std::string(picture_cases()[info.param].name))
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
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
                    {{"FXHOOK_EVENTS", "2:quit"}, {"FXHOOK_DUMP", dir.path()}, {"FXHOOK_DUMP_AT", "2"}}, c.name);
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
    expect_screen(dir.file("update2.raw"), 480, 272, faded_screen(seen, 2), c.name);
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
                    {{"FXHOOK_EVENTS", "1:jd8"}, {"FXHOOK_DUMP", dir.path()}, {"FXHOOK_DUMP_AT", "1"}}, c.name);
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
    expect_screen(dir.file("update1.raw"), 320, 240, drifted_screen(seen), c.name);
}

INSTANTIATE_TEST_SUITE_P(Matrix, BadPicture, ::testing::Range<std::size_t>(0, picture_cases().size()), case_name);

// ---- Refused fonts ---------------------------------------------------------------

Bytes ints(std::initializer_list<std::int32_t> values)
{
    Bytes out;
    for (std::int32_t v : values)
        put32(out, static_cast<std::uint32_t>(v));
    return out;
}

TEST(BadFont, DriftfxRunsWithoutTheLoadingMessage)
{
    constexpr char kRefusal[] = "Error invalid font file format!\n";
    struct Case {
        const char* name;
        std::function<void(const std::string&)> make;
        bool message;  // the refusal on standard error
    } cases[] = {
        {"wrong magic", file(ints({-99, 8, 8, 0})), true},
        {"width 251", file(ints({-100, 251, 8, 0})), true},
        {"width -1", file(ints({-100, -1, 8, 0})), true},
        {"height 251", file(ints({-100, 8, 251, 0})), true},
        {"empty", file({}), true},
        {"three bytes", file({0x9C, 0xFF, 0xFF}), true},
        // fopen opens a folder, and its first read fails: the magic reads 0.
        {"a folder", [](const std::string& path) { ASSERT_EQ(mkdir(path.c_str(), 0755), 0); }, true},
        // Nothing to open: no font and no message.
        {"a dangling symbolic link",
         [](const std::string& path) { ASSERT_EQ(symlink("gone/font.mxf", path.c_str()), 0); }, false},
    };
    for (const Case& c : cases) {
        TempDir dir;
        for (int i = 1; i <= 4; ++i)
            fxtest::write_file(dir.file("img" + std::to_string(i) + ".bmp"), bmp24(320, 240));
        c.make(dir.file("font.mxf"));
        const Files before = files_in(dir.path());
        const RunResult r = fxtest::run_program(DRIFTFX_EXE, {}, dir.path(), {{"FXHOOK_EVENTS", "2:jd8"}});
        expect_kept(before, dir.path(), c.name);
        // The program runs on: two frames, the hand-off, no loading message
        // (nothing cleared or pushed before the first frame).
        EXPECT_EQ(r.status, 0) << c.name;
        EXPECT_EQ(r.err, c.message ? kRefusal : "") << c.name;
        EXPECT_TRUE(lines_with(r.log, "SDL_FillRect").empty()) << c.name;
        EXPECT_EQ(lines_with(r.log, "SDL_UpdateRect").size(), 2u) << c.name;
        EXPECT_EQ(lines_with(r.log, "execl").size(), 1u) << c.name;
    }
}

// ---- Snapshots ---------------------------------------------------------------------

TEST(BadSnapshot, AnUnwritableNameIsSkippedAndTheNextIsWritten)
{
    TempDir dir;
    for (int i = 1; i <= 4; ++i)
        fxtest::write_file(dir.file("img" + std::to_string(i) + ".bmp"), bmp24(320, 240));
    // tovi1.bmp is a folder with a file in it: it cannot be written, and it
    // stays as it was. The second snapshot goes to tovi2.bmp.
    ASSERT_EQ(mkdir(dir.file("tovi1.bmp").c_str(), 0755), 0);
    fxtest::write_file(dir.file("tovi1.bmp/keep.txt"), {'k', 'e', 'e', 'p'});
    const Files before = files_in(dir.path());

    const RunResult r = fxtest::run_program(DRIFTFX_EXE, {}, dir.path(), {{"FXHOOK_EVENTS", "1:jd9;2:jd9;3:jd8"}});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.err.empty()) << r.err;
    expect_kept(before, dir.path(), "snapshots");
    EXPECT_TRUE(std::filesystem::is_directory(dir.file("tovi1.bmp")));
    const std::vector<std::string> saves = {"SDL_SaveBMP_RW screen null 1", "SDL_SaveBMP_RW screen stream 1"};
    EXPECT_EQ(lines_with(r.log, "SDL_SaveBMP_RW"), saves);
    const Bytes second = fxtest::read_file(dir.file("tovi2.bmp"));
    ASSERT_EQ(second.size(), 54u + 240u * 960u);
    EXPECT_EQ(second[0], 'B');
    EXPECT_EQ(second[1], 'M');
    EXPECT_FALSE(std::filesystem::exists(dir.file("tovi3.bmp")));
    // Each snapshot still shows its message and pauses, written or not.
    EXPECT_EQ(lines_with(r.log, "SDL_Delay 5").size(), 2u);
}

} // namespace
