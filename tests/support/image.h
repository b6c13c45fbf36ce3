// Picture files: the one BMP writer (bmp.h) and PNG files read and written
// with libpng, for the tests, the benchmarks, mkpictures and the recorder.
// Neither SDL nor GoogleTest.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "bmp.h"

namespace fxtest {

// 8-bit red, green, blue pixels, row by row.
struct Picture {
    int w = 0, h = 0;
    std::vector<Rgb> pixels;
    Rgb at(int x, int y) const
    {
        return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)];
    }
};

Picture picture(int w, int h, const std::function<Rgb(int, int)>& colour);

// false, with libpng's reason in *error when error is given, on failure.
bool write_png(const std::string& path, const Picture& picture, std::string* error = nullptr);
bool read_png(const std::string& path, Picture* picture);

} // namespace fxtest
