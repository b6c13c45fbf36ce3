// Windows BMP files written byte by byte, without SDL: the one BMP writer of
// the tests, the benchmarks and mkpictures.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace fxtest {

using Bytes = std::vector<std::uint8_t>;

struct Rgb {
    std::uint8_t r, g, b;
    bool operator==(const Rgb&) const = default;
};

// A w x h picture of 1, 2, 4, 8, 16, 24 or 32 bits per pixel; h negative
// stores the rows top-down. raw(x, y) is a pixel's stored value (a palette
// index up to 8 bits, else the pixel's bytes, lowest first); the palette
// serves depths up to 8, and three masks (red, green, blue) make it
// BI_BITFIELDS.
Bytes bmp(int w, int h, int bpp, const std::function<std::uint32_t(int, int)>& raw,
          const std::vector<Rgb>& palette = {}, const std::vector<std::uint32_t>& masks = {});

// A 24-bit bottom-up picture of the colours.
Bytes bmp24(int w, int h, const std::function<Rgb(int, int)>& colour);

// The 16-bit 5-6-5 value of a colour (the top bits of each channel).
std::uint16_t rgb565(std::uint8_t r, std::uint8_t g, std::uint8_t b);

} // namespace fxtest
