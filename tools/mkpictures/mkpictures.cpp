// Writes the sample pictures into a folder: img1.bmp to img4.bmp (320 x 240)
// for driftfx and quenbrel.bmp (480 x 272) for fadefx, all 24-bit BMP files,
// made procedurally from smooth gradients and a few hard edges.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "bmp.h"

namespace {

struct Rgb {
    double r, g, b;
};

using Painter = std::function<Rgb(double u, double v)>;  // u, v in [0, 1)

std::uint8_t to_byte(double c)
{
    c = c < 0 ? 0 : c > 1 ? 1 : c;
    return static_cast<std::uint8_t>(std::lround(c * 255.0));
}

bool write_bmp(const std::string& path, int w, int h, const Painter& paint)
{
    const std::vector<std::uint8_t> out = fxtest::bmp24(w, h, [&](int x, int y) {
        const Rgb c = paint((x + 0.5) / w, (y + 0.5) / h);
        return fxtest::Rgb{to_byte(c.r), to_byte(c.g), to_byte(c.b)};
    });
    // Written beside the target and renamed, so a failed run leaves no half file.
    const std::string temporary = path + ".part";
    FILE* file = std::fopen(temporary.c_str(), "wb");
    if (file == nullptr)
        return false;
    const bool ok = std::fwrite(out.data(), out.size(), 1, file) == 1;
    if (std::fclose(file) != 0 || !ok || std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

Rgb mix(Rgb a, Rgb b, double t)
{
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

double smooth(double edge0, double edge1, double x)
{
    double t = (x - edge0) / (edge1 - edge0);
    t = t < 0 ? 0 : t > 1 ? 1 : t;
    return t * t * (3 - 2 * t);
}

// Sunset: a warm sky over dark hills with a sun disc.
Rgb sunset(double u, double v)
{
    Rgb sky = mix({0.98, 0.75, 0.35}, {0.35, 0.10, 0.45}, v * 1.4 > 1 ? 1 : v * 1.4);
    sky = mix(sky, {0.20, 0.05, 0.30}, smooth(0.0, 0.5, 0.5 - v));
    const double sun = std::hypot(u - 0.65, (v - 0.55) * 0.75);
    if (sun < 0.12)
        sky = mix({1.0, 0.95, 0.7}, sky, smooth(0.10, 0.12, sun));
    const double hill = 0.70 + 0.06 * std::sin(u * 9.0) + 0.03 * std::sin(u * 23.0 + 1.0);
    if (v > hill)
        return mix({0.12, 0.08, 0.18}, {0.03, 0.02, 0.06}, (v - hill) / (1 - hill));
    return sky;
}

// Ocean: blue depth gradient with sine-wave bands.
Rgb ocean(double u, double v)
{
    const double wave = 0.5 + 0.5 * std::sin(u * 18.0 + std::sin(v * 7.0) * 2.0 + v * 30.0);
    Rgb base = mix({0.05, 0.55, 0.75}, {0.0, 0.08, 0.30}, v);
    return mix(base, {0.75, 0.95, 1.0}, 0.25 * smooth(0.8, 1.0, wave));
}

// Meadow: green field, yellow-green light and round blossoms on a grid.
Rgb meadow(double u, double v)
{
    Rgb field = mix({0.75, 0.90, 0.30}, {0.10, 0.45, 0.12}, v);
    const double cu = std::fmod(u * 8.0 + (static_cast<int>(v * 6.0) % 2) * 0.5, 1.0) - 0.5;
    const double cv = std::fmod(v * 6.0, 1.0) - 0.5;
    const double d = std::hypot(cu, cv * 0.75);
    return mix({0.95, 0.35, 0.55}, field, smooth(0.16, 0.19, d));
}

// Rings: concentric colour rings around the centre with a diagonal split.
Rgb rings(double u, double v)
{
    const double d = std::hypot(u - 0.5, (v - 0.5) * 0.75);
    const double t = 0.5 + 0.5 * std::cos(d * 40.0);
    Rgb a = mix({0.95, 0.55, 0.10}, {0.55, 0.10, 0.35}, t);
    Rgb b = mix({0.20, 0.30, 0.85}, {0.10, 0.75, 0.70}, t);
    return u + v < 1.0 ? a : b;
}

// Fader picture: a colour wheel with a soft vignette and a bright frame.
Rgb wheel(double u, double v)
{
    const double x = (u - 0.5) * 480.0 / 272.0;
    const double y = v - 0.5;
    const double angle = std::atan2(y, x);
    auto hue = [angle](double offset) { return 0.5 + 0.5 * std::cos(angle - offset); };
    Rgb c = {hue(0.0), hue(2.094), hue(4.189)};
    const double r = std::hypot(x, y);
    c = mix({1, 1, 1}, c, smooth(0.0, 0.25, r));
    c = mix(c, {0.05, 0.05, 0.1}, smooth(0.45, 0.6, r));
    if (u < 0.02 || u > 0.98 || v < 0.035 || v > 0.965)
        c = {0.9, 0.85, 0.6};
    return c;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    struct Picture {
        const char* name;
        int w, h;
        Painter paint;
    } pictures[] = {
        {"img1.bmp", 320, 240, sunset}, {"img2.bmp", 320, 240, ocean},     {"img3.bmp", 320, 240, meadow},
        {"img4.bmp", 320, 240, rings},  {"quenbrel.bmp", 480, 272, wheel},
    };
    for (const Picture& p : pictures) {
        const std::string path = folder + "/" + p.name;
        if (!write_bmp(path, p.w, p.h, p.paint)) {
            std::fprintf(stderr, "mkpictures: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
