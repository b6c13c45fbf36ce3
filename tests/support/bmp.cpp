/*
 * Builds BMP images in memory. bmp packs the pixel rows first, since the header states their total
 * size, then appends header, masks, palette and rows through put16 and put32, which write the
 * lowest byte first on any machine. bmp24 is a thin layer over bmp.
 */
#include "bmp.h"

#include <cstdlib>

namespace fxtest {

namespace {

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

} // namespace

Bytes bmp(int w, int h, int bpp, const std::function<std::uint32_t(int, int)>& raw, const std::vector<Rgb>& palette,
          const std::vector<std::uint32_t>& masks)
{
    const int rows = std::abs(h);
    // Rows are padded to a multiple of 4 bytes: 3 pixels of 24 bits are 72 bits, (72 + 31) / 32 *
    // 4 = 12 bytes, 3 of them padding.
    const std::size_t row_bytes = (static_cast<std::size_t>(w) * static_cast<std::size_t>(bpp) + 31) / 32 * 4;
    Bytes image;
    image.reserve(row_bytes * static_cast<std::size_t>(rows));
    for (int i = 0; i < rows; ++i) {
        // raw always gets y counted from the top: with h = 2 the first row stored is y = 1.
        const int y = h > 0 ? rows - 1 - i : i;
        Bytes row(row_bytes, 0);
        for (int x = 0; x < w; ++x) {
            const std::uint32_t v = raw(x, y);
            if (bpp < 8) {
                const int bit = x * bpp;
                // The leftmost pixel takes the highest bits: at 4 bits, x = 0 shifts by 4 and x =
                // 1 by 0. A value wider than bpp can spill into the pixel on its left.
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

Bytes bmp24(int w, int h, const std::function<Rgb(int, int)>& colour)
{
    // Red sits highest because bmp stores the lowest byte first, so the file holds blue, green,
    // red.
    return bmp(w, h, 24, [&colour](int x, int y) {
        const Rgb c = colour(x, y);
        return static_cast<std::uint32_t>(c.r) << 16 | static_cast<std::uint32_t>(c.g) << 8 | c.b;
    });
}

std::uint16_t rgb565(std::uint8_t r, std::uint8_t g, std::uint8_t b)
{
    // For example (255, 128, 0) gives 31 << 11 | 32 << 5 | 0 = 0xFC00.
    return static_cast<std::uint16_t>((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3));
}

} // namespace fxtest
