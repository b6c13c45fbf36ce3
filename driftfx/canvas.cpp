#include "canvas.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "picture.h"
#include "pixel.h"

alignas(32) Uint8 canvas[kCanvasColumns][kCanvasRows][4];
SDL_Surface* source_images[kSourceImages];
int drift_red = 1;
int drift_green = 0;
int drift_blue = 0;
float blend_weight = 1.0f;
SDL_Surface* screen = nullptr;

namespace {

Uint8 sample_buffer[3];

// Colour bytes of (x, y) of a locked picture: 0,0,0 outside it. widening is
// make_widening of the picture's format.
void read_colour(SDL_Surface* picture, int x, int y, const Widening& widening, Uint8* rgb)
{
    if (x >= picture->w || y >= picture->h) {
        rgb[0] = rgb[1] = rgb[2] = 0;
        return;
    }
    get_colour(picture, x, y, picture->format->BitsPerPixel, picture->pitch, widening, rgb);
}

// sample_image_pixel with the picture's widening made by the caller.
const Uint8* sample_pixel(SDL_Surface* picture, int x, int y, const Widening& widening)
{
    if (picture == nullptr)
        return sample_buffer;
    if (lock_pixels(picture) != nullptr)
        read_colour(picture, x, y, widening, sample_buffer);
    unlock_pixels(picture);
    return sample_buffer;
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

// The present pass between its lock and unlock: colours are made for the
// screen; before there is one, for the target.
void present_locked(SDL_Surface* target, Uint8* pixels)
{
    const SDL_PixelFormat* format = screen != nullptr ? screen->format : target->format;
    ChannelMaps maps;
    const ChannelMaps* mapped = make_channel_maps(format, &maps) ? &maps : nullptr;
    with_depth(target->format->BitsPerPixel,
               [&](auto depth) { present_all<depth()>(target, pixels, format, mapped); });
}

// The channel that the smoothing raises: the first drift flag equal to 1
// (0 red, 1 green, 2 blue), or -1 when none is.
int rising_channel()
{
    if (drift_red == 1)
        return 0;
    if (drift_green == 1)
        return 1;
    if (drift_blue == 1)
        return 2;
    return -1;
}

// ---- the frame in one pass ----
//
// render_frame's three passes make every cell from the 2 x 2 block at it,
// the picture pixel at it, and nothing else; the screen pixel from the cell.
// So one pass can make each cell and its screen pixel at once, in any order
// in which a cell is written only after the blocks that read it, (x - 1,
// y - 1), (x - 1, y) and (x, y - 1), have read it. The pass goes row by row
// through strips of kStripColumns columns, left to right: the canvas lines of
// a strip's columns stay in the data cache over the eight rows they hold,
// while the picture and the screen, stored row by row, are read and written
// along their rows.
constexpr int kStripColumns = 80;
constexpr int kColumnBytes = kCanvasRows * 4;  // from one column to the next

// A cell as one 32-bit word (red in bits 0-7, green 8-15, blue 16-23; the
// canvas is 32-byte aligned, each cell 4-byte aligned).
inline Uint32 load_cell(const Uint8* cell)
{
    Uint32 v;
    std::memcpy(&v, __builtin_assume_aligned(cell, 4), 4);
    return v;
}

// The two cells of a column at rows y and y + 1, summed per channel: red and
// blue in the 16-bit halves of even, green in bits 8-16 of odd (whose
// bits from 24 up carry byte 3's sum, which no result uses).
constexpr Uint32 kEvenBytes = 0x00FF00FF;
struct PairSums {
    Uint32 even, odd;
};

inline PairSums pair_sums(const Uint8* cell)
{
    const Uint32 upper = load_cell(cell);
    const Uint32 lower = load_cell(cell + 4);
    const Uint32 even = (upper & kEvenBytes) + (lower & kEvenBytes);
    return {even, upper + lower - even};
}

// The 5-6-5 screen pixel of red, green and blue held in the low bytes of
// their words (higher bits ignored), as SDL_MapRGB gives it.
inline Uint32 rgb565(Uint32 red, Uint32 green, Uint32 blue)
{
    return (red & 0xF8) << 8 | (green & 0xFC) << 3 | (blue & 0xF8) >> 3;
}

// Cells x0 to x1 - 1 of row y: the smoothed block with the drift (drift_rb:
// red's and blue's in the 16-bit halves; drift_g: green's), plus the picture
// pixel, then the screen pixel; cells of column 319 or row 239 are not
// smoothed. Out of line, so that the loop has the registers to itself. With
// Pairs (the screen row on a 4-byte boundary, x0 even), the four cells of a
// round store their screen pixels as two words: on the handhelds the
// screen can be frame-buffer memory, uncached, where each store is a write
// on the bus.
template <bool Pairs>
[[gnu::noinline]] void drift_row(int x0, int x1, int y, const Uint8* picture_row, Uint16* screen_row,
                                 Uint32 drift_rb, Uint32 drift_g)
{
    Uint8* cell = canvas[x0][y];
    const Uint8* p = picture_row + 3 * x0;  // blue, green, red
    Uint16* out = screen_row + x0;
    const int smoothed_end = y < kCanvasHeight - 1 ? (x1 < kCanvasWidth - 1 ? x1 : kCanvasWidth - 1) : x0;
    // One cell, given the pair sums of its column: its screen pixel goes to
    // *pixel; gives the pair sums of the next column.
    auto smooth = [&](const PairSums& left, Uint8* c, const Uint8* q, Uint32* pixel) {
        const PairSums right = pair_sums(c + kColumnBytes);
        // Red's sum in bits 0-9 and blue's in 16-25; shifted down by 2, the
        // means sit in bits 0-7 and 16-23, with blue's low bits in 14-15,
        // where nothing added reaches them. Green's sum in bits 8-17, and
        // only byte 3's above bit 23.
        const Uint32 sum_rb = left.even + right.even;
        const Uint32 sum_g = left.odd + right.odd;
        const Uint32 rb = (sum_rb >> 2) + drift_rb + (q[2] | static_cast<Uint32>(q[0]) << 16);
        const Uint32 g = (sum_g >> 10) + drift_g + q[1];
        c[0] = static_cast<Uint8>(rb);
        c[1] = static_cast<Uint8>(g);
        c[2] = static_cast<Uint8>(rb >> 16);
        // rgb565(rb, g, rb >> 16), red's and blue's bits taken from one shift.
        const Uint32 shifted = rb << 8;
        *pixel = (shifted & 0xF800) | (g & 0xFC) << 3 | shifted >> 27;
        return right;
    };
    // Two neighbouring screen pixels, at a 4-byte boundary with Pairs.
    auto store = [](Uint16* o, Uint32 first, Uint32 second) {
        if constexpr (Pairs) {
            const Uint32 pair = SDL_BYTEORDER == SDL_LIL_ENDIAN ? (first | second << 16) : (first << 16 | second);
            std::memcpy(__builtin_assume_aligned(o, 4), &pair, 4);
        } else {
            o[0] = static_cast<Uint16>(first);
            o[1] = static_cast<Uint16>(second);
        }
    };
    int x = x0;
    if (x < smoothed_end) {
        PairSums left = pair_sums(cell);
        for (; x + 3 < smoothed_end; x += 4, cell += 4 * kColumnBytes, p += 12, out += 4) {
            Uint32 first, second;
            const PairSums a = smooth(left, cell, p, &first);
            const PairSums b = smooth(a, cell + kColumnBytes, p + 3, &second);
            store(out, first, second);
            const PairSums c = smooth(b, cell + 2 * kColumnBytes, p + 6, &first);
            left = smooth(c, cell + 3 * kColumnBytes, p + 9, &second);
            store(out + 2, first, second);
        }
        for (; x < smoothed_end; ++x, cell += kColumnBytes, p += 3, ++out) {
            Uint32 pixel;
            left = smooth(left, cell, p, &pixel);
            *out = static_cast<Uint16>(pixel);
        }
    }
    for (; x < x1; ++x, cell += kColumnBytes, p += 3, ++out) {
        cell[0] = static_cast<Uint8>(cell[0] + p[2]);
        cell[1] = static_cast<Uint8>(cell[1] + p[1]);
        cell[2] = static_cast<Uint8>(cell[2] + p[0]);
        *out = static_cast<Uint16>(rgb565(cell[0], cell[1], cell[2]));
    }
}

// Whether the picture's rows can be read in place by the one-pass frame.
bool picture_fits_one_pass(const SDL_Surface* picture)
{
    return picture != nullptr && !SDL_MUSTLOCK(picture) && picture->pixels != nullptr
           && is_bgr24_format(picture->format) && picture->w >= kCanvasWidth && picture->h >= kCanvasHeight;
}

// Whether the target is the screen of the program's size and format.
bool target_fits_one_pass(const SDL_Surface* target)
{
    if (target == nullptr || target->w != kCanvasWidth || target->h != kCanvasHeight)
        return false;
    const SDL_PixelFormat* f = screen != nullptr ? screen->format : target->format;
    return target->format->BitsPerPixel == 16 && f->palette == nullptr && f->Rshift == 11 && f->Gshift == 5
           && f->Bshift == 0 && f->Rloss == 3 && f->Gloss == 2 && f->Bloss == 3 && f->Amask == 0
           && target->pitch % 2 == 0;
}

// The frame in one pass over the locked target's pixels.
void render_in_one_pass(const SDL_Surface* picture, Uint8* target_pixels, Uint16 target_pitch, int rise)
{
    Uint32 drift[3] = {0xFF, 0xFF, 0xFF};
    drift[rise] = 1;
    const Uint32 drift_rb = drift[0] | drift[2] << 16;
    const Uint8* picture_pixels = static_cast<const Uint8*>(picture->pixels);
    // Every strip starts on a 4-byte boundary of a row that does.
    static_assert(kStripColumns % 2 == 0);
    const bool pairs = reinterpret_cast<std::uintptr_t>(target_pixels) % 4 == 0 && target_pitch % 4 == 0;
    for (int x0 = 0; x0 < kCanvasWidth; x0 += kStripColumns) {
        const int x1 = x0 + kStripColumns < kCanvasWidth ? x0 + kStripColumns : kCanvasWidth;
        for (int y = 0; y < kCanvasHeight; ++y) {
            Uint16* row = static_cast<Uint16*>(
                __builtin_assume_aligned(target_pixels + static_cast<long>(y) * target_pitch, 2));
            const Uint8* picture_row = picture_pixels + static_cast<long>(y) * picture->pitch;
            if (pairs)
                drift_row<true>(x0, x1, y, picture_row, row, drift_rb, drift[1]);
            else
                drift_row<false>(x0, x1, y, picture_row, row, drift_rb, drift[1]);
        }
    }
}

} // namespace

bool render_frame_fits_one_pass(const SDL_Surface* target, const SDL_Surface* picture)
{
    return rising_channel() >= 0 && blend_weight == 1.0f && picture_fits_one_pass(picture)
           && target_fits_one_pass(target);
}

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
    Widening widenings[kSourceImages] = {};
    for (int k = 0; k < kSourceImages; ++k)
        if (source_images[k] != nullptr)
            widenings[k] = make_widening(source_images[k]->format);
    std::srand(seed);
    for (int x = 0; x < kCanvasWidth; ++x)
        for (int y = 0; y < kCanvasHeight; ++y)
            for (int ch = 0; ch < 3; ++ch) {
                const int k = std::rand() % kSourceImages;
                canvas[x][y][ch] = sample_pixel(source_images[k], x, y, widenings[k])[ch];
            }
}

void load_images_and_seed()
{
    if (load_source_images())
        seed_canvas(static_cast<unsigned>(std::time(nullptr)));
}

const Uint8* sample_image_pixel(SDL_Surface* picture, int x, int y)
{
    return sample_pixel(picture, x, y, picture != nullptr ? make_widening(picture->format) : Widening{});
}

void smooth_and_drift()
{
    const int rise = rising_channel();
    if (rise < 0)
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
    Uint8* pixels = lock_pixels(target);
    if (pixels != nullptr)
        present_locked(target, pixels);
    unlock_pixels(target);
}

void render_frame(SDL_Surface* target)
{
    // The smoothing calls nothing, so the picture may be chosen before it.
    SDL_Surface* picture = source_images[std::rand() % kSourceImages];
    if (render_frame_fits_one_pass(target, picture)) {
        // The present pass's lock, taken before the canvas work rather than
        // after it: the same calls in the same order (the picture needs no lock).
        Uint8* pixels = lock_pixels(target);
        if (pixels != nullptr && reinterpret_cast<std::uintptr_t>(pixels) % 2 == 0) {
            render_in_one_pass(picture, pixels, target->pitch, rising_channel());
        } else {
            smooth_and_drift();
            blend_in_image(picture);
            if (pixels != nullptr)
                present_locked(target, pixels);
        }
        unlock_pixels(target);
        return;
    }
    smooth_and_drift();
    blend_in_image(picture);
    present_canvas(target);
}
