/*
 * Turns 16-bit values and raw screen dumps into RGB pictures and compares two pictures pixel by
 * pixel. A dump goes from read_dump through picture_of, where from565 widens its pixels, and can
 * then be given to same_picture. Equal pictures leave the folder untouched; a mismatch writes into
 * it and keeps it.
 */
#include "pictures.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <sstream>

namespace fxtest {

Rgb from565(std::uint16_t value)
{
    // A channel's top bits fill the low bits that the shift leaves empty: green 32 becomes 128 | 2
    // = 130, and green 63 becomes 255.
    const unsigned r = value >> 11, g = value >> 5 & 0x3F, b = value & 0x1F;
    return Rgb{static_cast<std::uint8_t>(r << 3 | r >> 2), static_cast<std::uint8_t>(g << 2 | g >> 4),
               static_cast<std::uint8_t>(b << 3 | b >> 2)};
}

Picture picture565(int w, int h, const std::function<std::uint16_t(int, int)>& value)
{
    return picture(w, h, [&value](int x, int y) { return from565(value(x, y)); });
}

std::uint16_t Dump::pixel16(int x, int y) const
{
    // Rows start pitch bytes apart, which may be more than w * 2. memcpy reads the two bytes at
    // any alignment, in the machine's own byte order. The caller must keep x and y inside the
    // dump.
    const std::size_t at = static_cast<std::size_t>(y) * static_cast<std::size_t>(pitch) + static_cast<std::size_t>(x) * 2;
    std::uint16_t v;
    std::memcpy(&v, bytes.data() + at, 2);
    return v;
}

bool read_dump(const std::string& path, Dump* dump)
{
    const Bytes data = read_file(path);
    if (data.size() < 16)
        return false;
    // Four 32-bit words in the machine's byte order come before the pixels.
    std::uint32_t header[4];
    std::memcpy(header, data.data(), sizeof header);
    dump->w = static_cast<int>(header[0]);
    dump->h = static_cast<int>(header[1]);
    dump->bpp = static_cast<int>(header[2]);
    dump->pitch = static_cast<int>(header[3]);
    dump->bytes.assign(data.begin() + 16, data.end());
    // With pitch 640 and height 240, exactly 153600 bytes must follow the header. The dump's
    // fields are already overwritten when this gives false.
    return dump->bytes.size() == static_cast<std::size_t>(dump->pitch) * static_cast<std::size_t>(dump->h);
}

Picture picture_of(const Dump& dump)
{
    return picture565(dump.w, dump.h, [&dump](int x, int y) { return dump.pixel16(x, y); });
}

namespace {

std::string describe(Rgb c)
{
    return std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b);
}

// A name that is safe as part of a file name.
std::string file_name(const std::string& name)
{
    // The cast keeps isalnum defined for negative chars. The name "a b/c" becomes a_b_c.
    std::string safe;
    for (char c : name)
        safe += std::isalnum(static_cast<unsigned char>(c)) || c == '-' ? c : '_';
    return safe;
}

} // namespace

::testing::AssertionResult same_picture(const Picture& actual, const Picture& expected, const TempDir& folder,
                                        const std::string& name)
{
    // The larger of the two sizes, so that pixels beyond the smaller picture count as differing: 5
    // x 4 against 3 x 4 is walked as 5 x 4.
    const int w = std::max(actual.w, expected.w);
    const int h = std::max(actual.h, expected.h);
    long differing = 0;
    std::ostringstream first;
    Picture diff{w, h, std::vector<Rgb>(static_cast<std::size_t>(w) * static_cast<std::size_t>(h))};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // at() checks no range, so these tests have to come before it.
            const bool in_actual = x < actual.w && y < actual.h;
            const bool in_expected = x < expected.w && y < expected.h;
            Rgb& d = diff.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)];
            if (in_actual && in_expected && actual.at(x, y) == expected.at(x, y)) {
                // Grey at a third of the expected pixel's brightness.
                const Rgb e = expected.at(x, y);
                // The weights add up to 10, so dividing by 30 leaves a third: white gives 85.
                const auto grey = static_cast<std::uint8_t>((e.r * 3 + e.g * 6 + e.b) / 30);
                d = Rgb{grey, grey, grey};
                continue;
            }
            d = Rgb{255, 0, 0};
            if (differing++ == 0) {
                first << "first at " << x << "," << y << ": ";
                first << (in_actual ? describe(actual.at(x, y)) : std::string("none"));
                first << " where " << (in_expected ? describe(expected.at(x, y)) : std::string("none"))
                      << " was expected";
            }
        }
    if (differing == 0)
        return ::testing::AssertionSuccess();

    const std::string base = folder.file(file_name(name));
    // The first write that fails stops the rest, and the message then names the folder alone.
    const bool written = write_png(base + "-actual.png", actual) && write_png(base + "-expected.png", expected)
                         && write_png(base + "-diff.png", diff);
    folder.keep();
    ::testing::AssertionResult failure = ::testing::AssertionFailure();
    failure << name << ": " << differing << " pixels differ (actual " << actual.w << " x " << actual.h << ", expected "
            << expected.w << " x " << expected.h << "; " << first.str() << ")";
    if (written)
        failure << "\n  pictures: " << base << "-actual.png, " << base << "-expected.png, " << base << "-diff.png";
    else
        failure << "\n  the pictures could not be written to " << folder.path();
    return failure;
}

} // namespace fxtest
