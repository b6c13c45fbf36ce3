// BMP headers held against the size of their files: true claims of every
// depth and header form at the edge of the file size and one byte short,
// run-length pictures, top-down rows, sizes of 0 or less, and the ceiling.
// Every file small enough is also written out and loaded, by load_picture and
// by SDL's own loader: nothing that SDL loads is refused, apart from the
// run-length pictures refused by design.
#include "picture.h"

#include "e2e.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

enum class Form { Core, Info, V5 };

constexpr std::uint32_t kRgb = 0, kRle8 = 1, kRle4 = 2, kBitFields = 3;

void put(Bytes& out, std::uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// A BMP file's headers, bit-field masks (in the info header's place) and a
// palette of zeros for depths up to 8, with the pixel offset right after.
Bytes headers(Form form, std::int32_t w, std::int32_t h, std::uint32_t bits, std::uint32_t compression = kRgb)
{
    Bytes info;
    if (form == Form::Core) {
        put(info, 12, 4);
        put(info, static_cast<std::uint32_t>(w), 2);
        put(info, static_cast<std::uint32_t>(h), 2);
        put(info, 1, 2);
        put(info, bits, 2);
    } else {
        put(info, form == Form::V5 ? 124 : 40, 4);
        put(info, static_cast<std::uint32_t>(w), 4);
        put(info, static_cast<std::uint32_t>(h), 4);
        put(info, 1, 2);
        put(info, bits, 2);
        put(info, compression, 4);
        info.resize(form == Form::V5 ? 124 : 40, 0);
        if (compression == kBitFields) {
            const std::uint32_t masks[3] = {bits == 16 ? 0xF800u : 0xFF0000u, bits == 16 ? 0x07E0u : 0xFF00u,
                                            bits == 16 ? 0x001Fu : 0xFFu};
            Bytes fields;
            for (std::uint32_t m : masks)
                put(fields, m, 4);
            if (form == Form::V5)
                std::copy(fields.begin(), fields.end(), info.begin() + 40);
            else
                info.insert(info.end(), fields.begin(), fields.end());
        }
    }
    if (bits <= 8)
        info.resize(info.size() + (form == Form::Core ? 3u : 4u) * (1u << bits), 0);
    Bytes out{'B', 'M'};
    put(out, 0, 4);
    put(out, 0, 4);
    put(out, static_cast<std::uint32_t>(14 + info.size()), 4);
    out.insert(out.end(), info.begin(), info.end());
    return out;
}

struct Claim {
    const char* name;
    Bytes head;              // the headers, up to the pixel offset
    std::uint64_t data;      // bytes after the pixel offset
    BmpClaim expected;
};

std::uint64_t claimed_pixels(const Bytes& head)
{
    const bool core = head[14] == 12;
    auto field = [&](std::size_t at, int bytes) {
        std::uint32_t v = 0;
        for (int i = 0; i < bytes; ++i)
            v |= static_cast<std::uint32_t>(head[at + static_cast<std::size_t>(i)]) << (8 * i);
        return bytes == 2 ? std::int64_t{v} : std::int64_t{static_cast<std::int32_t>(v)};
    };
    const std::int64_t w = field(18, core ? 2 : 4), h = field(core ? 20 : 22, core ? 2 : 4);
    return static_cast<std::uint64_t>((w < 0 ? -w : w) * (h < 0 ? -h : h));
}

// True pictures of every depth and header form, 5 x 3 pixels (rows padded
// to 4 bytes): `data` is exactly what SDL reads, so each fits, and one byte
// less does not. 1, 2 and 4-bit files may end before the last row's padding.
const std::vector<Claim>& edge_claims()
{
    static const std::vector<Claim> claims = {
        {"1 bit, last row without its padding", headers(Form::Info, 5, 3, 1), 4 + 4 + 1, BmpClaim::Fits},
        {"2 bits, last row without its padding", headers(Form::Info, 5, 3, 2), 4 + 4 + 2, BmpClaim::Fits},
        {"4 bits, last row without its padding", headers(Form::Info, 5, 3, 4), 4 + 4 + 3, BmpClaim::Fits},
        {"8 bits", headers(Form::Info, 5, 3, 8), 3 * 8, BmpClaim::Fits},
        {"16 bits", headers(Form::Info, 5, 3, 16), 3 * 12, BmpClaim::Fits},
        {"16 bits, bit fields", headers(Form::Info, 5, 3, 16, kBitFields), 3 * 12, BmpClaim::Fits},
        {"24 bits", headers(Form::Info, 5, 3, 24), 3 * 16, BmpClaim::Fits},
        {"32 bits", headers(Form::Info, 5, 3, 32), 3 * 20, BmpClaim::Fits},
        {"32 bits, bit fields", headers(Form::Info, 5, 3, 32, kBitFields), 3 * 20, BmpClaim::Fits},
        {"24 bits, rows top-down", headers(Form::Info, 5, -3, 24), 3 * 16, BmpClaim::Fits},
        {"24 bits, 12-byte core header", headers(Form::Core, 5, 3, 24), 3 * 16, BmpClaim::Fits},
        {"8 bits, 12-byte core header", headers(Form::Core, 5, 3, 8), 3 * 8, BmpClaim::Fits},
        {"24 bits, V5 header", headers(Form::V5, 5, 3, 24), 3 * 16, BmpClaim::Fits},
        {"32 bits, V5 header with bit fields", headers(Form::V5, 5, 3, 32, kBitFields), 3 * 20, BmpClaim::Fits},
    };
    return claims;
}

// Run-length data sets at most 255 pixels in 2 bytes: 2048 x 2048 pixels
// need 32897 bytes. Pictures up to 1024 x 1024 need none.
constexpr std::uint64_t kRunBytes2048 = (2048 * 2048 * 2 + 254) / 255;

const std::vector<Claim>& other_claims()
{
    static const std::vector<Claim> claims = {
        {"width 0", headers(Form::Info, 0, 3, 24), 100, BmpClaim::BadSize},
        {"height 0", headers(Form::Info, 5, 0, 24), 100, BmpClaim::BadSize},
        {"core header, height 0", headers(Form::Core, 5, 0, 24), 100, BmpClaim::BadSize},
        {"negative width", headers(Form::Info, -5, 3, 24), 100, BmpClaim::BadSize},
        {"height -2^31", headers(Form::Info, 5, INT32_MIN, 24), 100, BmpClaim::BadSize},
        {"24 bits, 16000 x 16000 in 2 KB", headers(Form::Info, 16000, 16000, 24), 2000, BmpClaim::RowsMissing},
        {"8 bits, height 536870941", headers(Form::Info, 31, 536870941, 8), 1000, BmpClaim::OverCeiling},
        // The ceiling, 16384 x 16384, with every row there.
        {"1 bit, 16384 x 16384", headers(Form::Info, 16384, 16384, 1), 16384ull * 2048, BmpClaim::Fits},
        {"1 bit, 16384 x 16385", headers(Form::Info, 16384, 16385, 1), 16385ull * 2048, BmpClaim::OverCeiling},
        {"1 bit, 16385 x 16384", headers(Form::Info, 16385, 16384, 1), 16384ull * 2052, BmpClaim::OverCeiling},
        {"8 bits, 2^28 x 1", headers(Form::Info, 1 << 28, 1, 8), 1ull << 28, BmpClaim::Fits},
        {"8 bits, top-down 1 x -(2^28 + 1)", headers(Form::Info, 1, -(1 << 28) - 1, 8), 4ull << 29,
         BmpClaim::OverCeiling},
        {"RLE8, 1024 x 1024 in 2 bytes", headers(Form::Info, 1024, 1024, 8, kRle8), 2, BmpClaim::Fits},
        {"RLE8, 1025 x 1024 in 2 bytes", headers(Form::Info, 1025, 1024, 8, kRle8), 2, BmpClaim::RunsTooShort},
        {"RLE8, 2048 x 2048 at the edge", headers(Form::Info, 2048, 2048, 8, kRle8), kRunBytes2048, BmpClaim::Fits},
        {"RLE8, 2048 x 2048 a byte short", headers(Form::Info, 2048, 2048, 8, kRle8), kRunBytes2048 - 1,
         BmpClaim::RunsTooShort},
        {"RLE4, 2048 x -2048 at the edge", headers(Form::Info, 2048, -2048, 4, kRle4), kRunBytes2048,
         BmpClaim::Fits},
        {"RLE4, 2048 x 2048 a byte short", headers(Form::Info, 2048, 2048, 4, kRle4), kRunBytes2048 - 1,
         BmpClaim::RunsTooShort},
        {"RLE4, 31 x 50000000", headers(Form::Info, 31, 50000000, 4, kRle4), 3000, BmpClaim::OverCeiling},
        {"not BM", Bytes(60, 'A'), 100, BmpClaim::NoHeader},
        {"file ends inside the info header", Bytes{'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 40, 0, 0, 0}, 0,
         BmpClaim::NoHeader},
    };
    return claims;
}

// The claim checked on its own, and, for a file small enough to write, the
// file loaded by load_picture and by SDL's loader: load_picture gives the
// same picture, pixel for pixel, or null where the claim does not fit.
// Whether SDL's loader gives a picture.
bool expect_claim(const Claim& c)
{
    EXPECT_EQ(check_bmp_claims(c.head.data(), c.head.size(), c.head.size() + c.data), c.expected) << c.name;
    const bool whole_header = c.head.size() >= 34;
    if (c.data > (4u << 20) || (whole_header && claimed_pixels(c.head) > (4u << 20)))
        return false;
    Bytes file = c.head;
    const bool runs = whole_header && c.head[14] != 12 && (c.head[30] == kRle8 || c.head[30] == kRle4);
    for (std::uint64_t i = 0; i < c.data; ++i)
        file.push_back(runs ? 0 : static_cast<std::uint8_t>(i * 37 + 11));
    if (runs && c.data >= 2) {
        // Run-length data of line ends, then the end of the picture.
        file[c.head.size() + (c.data & ~std::uint64_t{1}) - 1] = 1;
    }
    fxtest::TempDir dir;
    const std::string path = dir.file("p.bmp");
    fxtest::write_file(path, file);
    SDL_Surface* by_sdl = accept_picture(SDL_LoadBMP(path.c_str()));
    SDL_Surface* loaded = load_picture(path.c_str());
    // Larger run-length pictures whose data cannot set every pixel are
    // refused even where SDL loads them.
    EXPECT_TRUE(by_sdl == nullptr || c.expected == BmpClaim::Fits || c.expected == BmpClaim::RunsTooShort)
        << c.name << ": SDL loads it";
    EXPECT_EQ(loaded != nullptr, by_sdl != nullptr && c.expected == BmpClaim::Fits) << c.name;
    if (loaded != nullptr && by_sdl != nullptr) {
        EXPECT_EQ(loaded->w, by_sdl->w) << c.name;
        EXPECT_EQ(loaded->h, by_sdl->h) << c.name;
        EXPECT_EQ(loaded->format->BitsPerPixel, by_sdl->format->BitsPerPixel) << c.name;
        const std::size_t row = static_cast<std::size_t>(loaded->w) * loaded->format->BytesPerPixel;
        for (int y = 0; y < loaded->h && y < by_sdl->h; ++y)
            EXPECT_EQ(std::memcmp(static_cast<Uint8*>(loaded->pixels) + y * loaded->pitch,
                                  static_cast<Uint8*>(by_sdl->pixels) + y * by_sdl->pitch, row),
                      0)
                << c.name << ": row " << y;
    }
    const bool sdl_loads = by_sdl != nullptr;
    SDL_FreeSurface(loaded);
    SDL_FreeSurface(by_sdl);
    return sdl_loads;
}

TEST(PictureClaims, TruePicturesFitToTheByteAndOneByteLessDoesNot)
{
    for (const Claim& c : edge_claims()) {
        // Classic SDL refuses 2-bit pictures.
        const bool two_bits = std::string(c.name).rfind("2 bits", 0) == 0;
        EXPECT_TRUE(expect_claim(c) || (two_bits && SDL_Linked_Version()->patch < 50)) << c.name << ": SDL refuses it";
        Claim short_one = c;
        short_one.data -= 1;
        short_one.expected = BmpClaim::RowsMissing;
        expect_claim(short_one);
    }
}

TEST(PictureClaims, SizesRunLengthDataAndTheCeiling)
{
    // sdl12-compat loads every run-length file written here (their data ends
    // with the end-of-picture escape), classic SDL none.
    const bool compat = SDL_Linked_Version()->patch >= 50;
    for (const Claim& c : other_claims()) {
        const bool loads = expect_claim(c);
        if (std::string(c.name).rfind("RLE", 0) == 0 && claimed_pixels(c.head) <= (4u << 20)) {
            EXPECT_EQ(loads, compat) << c.name;
        }
    }
}

// A pixel offset of 2^31 or more lies past any file taken, whatever
// follows the headers, and SDL's loader fails to seek there in a file (in
// classic SDL's memory stream the seek, an int, ends on the first byte and
// the rows are read from there).
TEST(PictureClaims, PixelOffsetOf2GigabytesOrMoreIsRefused)
{
    for (const std::uint32_t offset : {0x80000000u, 0xFBFFFF76u, 0xFFFFFFFFu}) {
        Claim c{"pixel offset", headers(Form::Info, 5, 3, 24), 3 * 16, BmpClaim::RowsMissing};
        for (std::size_t i = 0; i < 4; ++i)
            c.head[10 + i] = static_cast<std::uint8_t>(offset >> (8 * i));
        EXPECT_FALSE(expect_claim(c)) << offset << ": SDL loads it";
    }
}

TEST(PictureClaims, EveryLoadGoesToSdlsLoaderOnce)
{
    // A missing file (no stream) and a refused one (its stream at the end)
    // go to SDL's loader too, which gives null and closes what it got.
    fxtest::TempDir dir;
    Bytes lying = headers(Form::Info, 20000, 20000, 24);
    lying.resize(lying.size() + 100, 0);
    fxtest::write_file(dir.file("lying.bmp"), lying);
    EXPECT_EQ(load_picture(dir.file("missing.bmp").c_str()), nullptr);
    EXPECT_EQ(load_picture(dir.file("lying.bmp").c_str()), nullptr);
    EXPECT_EQ(load_picture(static_cast<SDL_RWops*>(nullptr)), nullptr);
    // A stream that does not start at the file's first byte: the headers are
    // read from where it stands, and SDL's loader starts there too.
    Bytes good = headers(Form::Info, 2, 2, 24);
    good.resize(good.size() + 16, 0x7F);
    Bytes padded(5, 0xEE);
    padded.insert(padded.end(), good.begin(), good.end());
    SDL_RWops* stream = SDL_RWFromConstMem(padded.data(), static_cast<int>(padded.size()));
    ASSERT_NE(stream, nullptr);
    SDL_RWseek(stream, 5, RW_SEEK_SET);
    SDL_Surface* picture = load_picture(stream);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->w, 2);
    EXPECT_EQ(picture->h, 2);
    SDL_FreeSurface(picture);
}

} // namespace
