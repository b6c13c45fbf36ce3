#include "canvas.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "picture.h"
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

// Colour bytes of (x, y) of a locked picture: 0,0,0 outside it.
void read_colour(SDL_Surface* picture, int x, int y, Uint8* rgb)
{
    if (x >= picture->w || y >= picture->h) {
        rgb[0] = rgb[1] = rgb[2] = 0;
        return;
    }
    get_colour(picture, x, y, picture->format->BitsPerPixel, picture->pitch, make_widening(picture->format), rgb);
}

// The blend-in's per-pass products p * weight, one per picture byte p. When
// every product is a whole number k from 0 to 2^24 - 256 (as for the weight
// 1.0 that the program uses), old + k is exact in single precision, so the
// blend is the byte sum old + (k mod 256) and the pass needs no floating
// point at all: exact is then true and add[p] holds k mod 256.
struct BlendInTable {
    float product[256];
    Uint8 add[256];
    bool exact;
};

void make_blend_in_table(float weight, BlendInTable* table)
{
    table->exact = true;
    for (int p = 0; p < 256; ++p) {
        const float product = static_cast<float>(p) * weight;
        table->product[p] = product;
        const bool whole = product >= 0.0f && product <= 16776960.0f
                           && static_cast<float>(static_cast<Uint32>(product)) == product;
        table->add[p] = whole ? static_cast<Uint8>(static_cast<Uint32>(product)) : 0;
        table->exact = table->exact && whole;
    }
}

// The blend-in pass over a locked picture; Bgr24: the picture has the BMP
// loader's 24-bit format, whose reads the compiler then works out in advance.
template <bool Bgr24>
void blend_in_all(SDL_Surface* locked, const BlendInTable& table)
{
    SDL_Surface record;
    SDL_PixelFormat format;
    SDL_Surface* picture = copy_surface(locked, &record, &format);
    if constexpr (Bgr24)
        pin_bgr24_format(&format);
    const Widening widening = make_widening(locked->format);
    for (int x = 0; x < kCanvasWidth; ++x)
        for (int y = 0; y < kCanvasHeight; ++y) {
            Uint8 p[3] = {0, 0, 0};
            if (x < picture->w && y < picture->h) {
                if constexpr (Bgr24)
                    get_pixel(picture, x, y, 24, picture->pitch, p);
                else
                    get_colour(locked, x, y, locked->format->BitsPerPixel, locked->pitch, widening, p);
            }
            Uint8* cell = canvas[x][y];
            if (table.exact) {
                cell[0] = static_cast<Uint8>(cell[0] + table.add[p[0]]);
                cell[1] = static_cast<Uint8>(cell[1] + table.add[p[1]]);
                cell[2] = static_cast<Uint8>(cell[2] + table.add[p[2]]);
            } else {
                for (int ch = 0; ch < 3; ++ch)
                    cell[ch] = channel_byte(static_cast<float>(cell[ch]) + table.product[p[ch]]);
            }
        }
}

// The present pass at target depth Depth: colours from the format's channel
// maps, or from SDL_MapRGB when maps is null (a palette format).
template <Uint8 Depth>
void present_all(SDL_Surface* target, Uint8* pixels, const SDL_PixelFormat* format, const ChannelMaps* maps)
{
    const Uint16 pitch = target->pitch;
    const int w = target->w < kCanvasColumns ? target->w : kCanvasColumns;
    const int h = target->h < kCanvasRows ? target->h : kCanvasRows;
    for (int x = 0; x < w; ++x)
        for (int y = 0; y < h; ++y) {
            const Uint8* cell = canvas[x][y];
            const Uint32 value = maps != nullptr ? maps->red[cell[0]] | maps->green[cell[1]] | maps->blue[cell[2]]
                                                 : SDL_MapRGB(format, cell[0], cell[1], cell[2]);
            put_pixel(pixels, x, y, value, Depth, pitch);
        }
}

} // namespace

bool load_source_images()
{
    bool all = true;
    for (int i = 0; i < kSourceImages; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "img%d.bmp", i + 1);
        source_images[i] = load_picture(name);
        all = all && source_images[i] != nullptr;
    }
    return all;
}

void seed_canvas(unsigned seed)
{
    std::srand(seed);
    for (int x = 0; x < kCanvasWidth; ++x)
        for (int y = 0; y < kCanvasHeight; ++y)
            for (int ch = 0; ch < 3; ++ch) {
                const int k = std::rand() % kSourceImages;
                canvas[x][y][ch] = sample_image_pixel(source_images[k], x, y)[ch];
            }
}

void load_images_and_seed()
{
    if (load_source_images())
        seed_canvas(static_cast<unsigned>(std::time(nullptr)));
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

    int drift[3] = {-1, -1, -1};
    drift[rise] = 1;
    // Each block's lower pair of cells (x, y + 1) and (x + 1, y + 1) is the
    // next block's upper pair: its sum is carried down the column, read
    // before the pass writes either cell.
    for (int x = 0; x < kCanvasWidth - 1; ++x) {
        Uint8 (*column)[4] = canvas[x];
        const Uint8 (*right)[4] = canvas[x + 1];
        int lower[3];
        for (int ch = 0; ch < 3; ++ch)
            lower[ch] = column[0][ch] + right[0][ch];
        for (int y = 0; y < kCanvasHeight - 1; ++y)
            for (int ch = 0; ch < 3; ++ch) {
                const int upper = lower[ch];
                lower[ch] = column[y + 1][ch] + right[y + 1][ch];
                const int mean = (upper + lower[ch]) >> 2;
                column[y][ch] = static_cast<Uint8>(mean + drift[ch]);
            }
    }
}

void blend_in_image(SDL_Surface* picture)
{
    if (picture == nullptr)
        return;
    if (lock_pixels(picture) != nullptr) {
        BlendInTable table;
        make_blend_in_table(blend_weight, &table);
        if (is_bgr24_format(picture->format))
            blend_in_all<true>(picture, table);
        else
            blend_in_all<false>(picture, table);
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
        ChannelMaps maps;
        const ChannelMaps* mapped = make_channel_maps(format, &maps) ? &maps : nullptr;
        with_depth(target->format->BitsPerPixel,
                   [&](auto depth) { present_all<depth()>(target, pixels, format, mapped); });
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
