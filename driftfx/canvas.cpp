#include "canvas.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "pixel.h"

Uint8 canvas[kCanvasColumns][kCanvasRows][4];
SDL_Surface* source_images[kSourceImages];
int drift_red = 1;
int drift_green = 0;
int drift_blue = 0;
float blend_weight = 1.0f;
SDL_Surface* screen = nullptr;

namespace {

Uint8 sample_buffer[3];

bool is_24_bit(Uint8 depth)
{
    return depth == 3 || depth == 24;
}

// Colour bytes of (x, y) of a locked picture: 0,0,0 outside it, the bytes
// get_pixel gives on a 24-bit one, SDL_GetRGB of the raw value otherwise.
void read_colour(SDL_Surface* picture, int x, int y, Uint8* rgb)
{
    if (x >= picture->w || y >= picture->h) {
        rgb[0] = rgb[1] = rgb[2] = 0;
        return;
    }
    const Uint8 depth = picture->format->BitsPerPixel;
    const Uint32 raw = get_pixel(picture, x, y, depth, picture->pitch, rgb);
    if (!is_24_bit(depth))
        SDL_GetRGB(raw, picture->format, &rgb[0], &rgb[1], &rgb[2]);
}

// The low 8 bits of the truncated single-precision sum old + p * weight.
Uint8 blend_byte(Uint8 old, Uint8 p, float weight)
{
    const float product = static_cast<float>(p) * weight;
    const float sum = static_cast<float>(old) + product;
    if (!(sum > 0.0f) || sum >= 4294967296.0f)
        return 0;
    return static_cast<Uint8>(static_cast<Uint32>(sum));
}

} // namespace

void load_images_and_seed()
{
    for (int i = 0; i < kSourceImages; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "img%d.bmp", i + 1);
        source_images[i] = SDL_LoadBMP_RW(SDL_RWFromFile(name, "rb"), 1);
    }
    for (SDL_Surface* picture : source_images)
        if (picture == nullptr)
            return;

    std::srand(static_cast<unsigned>(std::time(nullptr)));
    for (int x = 0; x < kCanvasWidth; ++x)
        for (int y = 0; y < kCanvasHeight; ++y)
            for (int ch = 0; ch < 3; ++ch) {
                const int k = std::rand() % kSourceImages;
                canvas[x][y][ch] = sample_image_pixel(source_images[k], x, y)[ch];
            }
}

const Uint8* sample_image_pixel(SDL_Surface* picture, int x, int y)
{
    if (picture == nullptr)
        return sample_buffer;
    if (lock_pixels(picture) != nullptr)
        read_colour(picture, x, y, sample_buffer);
    unlock_pixels(picture);
    return sample_buffer;
}

void smooth_and_drift()
{
    int rise;
    if (drift_red == 1)
        rise = 0;
    else if (drift_green == 1)
        rise = 1;
    else if (drift_blue == 1)
        rise = 2;
    else
        return;

    for (int x = 0; x < kCanvasWidth - 1; ++x)
        for (int y = 0; y < kCanvasHeight - 1; ++y)
            for (int ch = 0; ch < 3; ++ch) {
                const int sum = canvas[x][y][ch] + canvas[x + 1][y][ch] + canvas[x][y + 1][ch]
                                + canvas[x + 1][y + 1][ch];
                const int mean = sum >> 2;
                canvas[x][y][ch] = static_cast<Uint8>(ch == rise ? mean + 1 : mean - 1);
            }
}

void blend_in_image(SDL_Surface* picture)
{
    if (picture == nullptr)
        return;
    if (lock_pixels(picture) != nullptr) {
        for (int x = 0; x < kCanvasWidth; ++x)
            for (int y = 0; y < kCanvasHeight; ++y) {
                Uint8 p[3] = {0, 0, 0};
                read_colour(picture, x, y, p);
                for (int ch = 0; ch < 3; ++ch)
                    canvas[x][y][ch] = blend_byte(canvas[x][y][ch], p[ch], blend_weight);
            }
    }
    unlock_pixels(picture);
}

void present_canvas(SDL_Surface* target)
{
    if (target == nullptr)
        return;
    // Colours are made for the screen; before there is one, for the target.
    const SDL_PixelFormat* format = screen != nullptr ? screen->format : target->format;
    Uint8* pixels = lock_pixels(target);
    if (pixels != nullptr) {
        const Uint8 depth = target->format->BitsPerPixel;
        const Uint16 pitch = target->pitch;
        const int w = target->w < kCanvasColumns ? target->w : kCanvasColumns;
        const int h = target->h < kCanvasRows ? target->h : kCanvasRows;
        for (int x = 0; x < w; ++x)
            for (int y = 0; y < h; ++y) {
                const Uint32 value = SDL_MapRGB(format, canvas[x][y][0], canvas[x][y][1], canvas[x][y][2]);
                put_pixel(pixels, x, y, value, depth, pitch);
            }
    }
    unlock_pixels(target);
}

void render_frame(SDL_Surface* target)
{
    smooth_and_drift();
    const int k = std::rand() % kSourceImages;
    blend_in_image(source_images[k]);
    present_canvas(target);
}
