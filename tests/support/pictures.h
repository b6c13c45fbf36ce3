// Pictures for the tests that compare a screen or a snapshot with what they
// expect. When the two differ, same_picture writes the actual picture, the
// expected one and a picture of the differences as PNG files into the test's
// folder, keeps the folder, and says where they are.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "files.h"
#include "image.h"

namespace fxtest {

// A 5-6-5 value as a colour, each channel's bits repeated downwards (31
// gives 255): two values are equal exactly when their colours are.
Rgb from565(std::uint16_t value);
Picture picture565(int w, int h, const std::function<std::uint16_t(int, int)>& value);

// A screen dump written by the hook at an update.
struct Dump {
    int w = 0, h = 0, bpp = 0, pitch = 0;
    std::vector<std::uint8_t> bytes;
    std::uint16_t pixel16(int x, int y) const;
};
bool read_dump(const std::string& path, Dump* dump);
// A 16-bit dump as a picture (from565 of every pixel).
Picture picture_of(const Dump& dump);

// Success when the pictures are equal. Otherwise a failure that counts the
// differing pixels, names the first, and points at <name>-actual.png,
// <name>-expected.png and <name>-diff.png in the folder, which is then kept.
// The difference picture shows the expected picture as dim grey, with every
// differing pixel (and any pixel only one of the two has) in bright red.
::testing::AssertionResult same_picture(const Picture& actual, const Picture& expected, const TempDir& folder,
                                        const std::string& name);

} // namespace fxtest
