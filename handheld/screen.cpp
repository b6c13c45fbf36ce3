#include "screen.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>

#include "pixel.h"

namespace {

constexpr int kMaxPanelSide = 4096;

// The pixel's colour in another format: its channels widened to 8 bits as
// classic SDL 1.2's SDL_GetRGB does (the bundle's SDL), then SDL_MapRGB.
inline Uint32 convert(Uint32 pixel, const Widening& from, const SDL_PixelFormat* to)
{
    return map_rgb(to, widen(pixel, from.red), widen(pixel, from.green), widen(pixel, from.blue));
}

// A pixel's value as SDL keeps it in memory: 3-byte pixels low byte first.
inline Uint32 read_pixel(const Uint8* p, int bytes)
{
    switch (bytes) {
    case 2: {
        Uint16 v;
        memcpy(&v, p, 2);
        return v;
    }
    case 3: return static_cast<Uint32>(p[0]) | static_cast<Uint32>(p[1]) << 8 | static_cast<Uint32>(p[2]) << 16;
    default: {
        Uint32 v;
        memcpy(&v, p, 4);
        return v;
    }
    }
}

bool same_format(const SDL_PixelFormat* a, const SDL_PixelFormat* b)
{
    return a->BytesPerPixel == b->BytesPerPixel && a->Rmask == b->Rmask && a->Gmask == b->Gmask
           && a->Bmask == b->Bmask && a->Amask == b->Amask;
}

// A 16-bit pixel from its place in a row.
inline Uint32 load16(const Uint8* p)
{
    Uint16 v;
    memcpy(&v, __builtin_assume_aligned(p, 2), 2);
    return v;
}

inline void store16(Uint8* p, Uint32 v)
{
    const Uint16 h = static_cast<Uint16>(v);
    memcpy(__builtin_assume_aligned(p, 2), &h, 2);
}

inline void store32(Uint8* p, Uint32 v)
{
    memcpy(__builtin_assume_aligned(p, 4), &v, 4);
}

// Two 16-bit pixels as the word that holds them in memory, a first.
inline Uint32 pixel_pair(Uint32 a, Uint32 b)
{
    return SDL_BYTEORDER == SDL_LIL_ENDIAN ? (a | b << 16) : (a << 16 | b);
}

// Where a 16-bit pixel's low and high bytes lie in memory.
constexpr int kLowByte = SDL_BYTEORDER == SDL_LIL_ENDIAN ? 0 : 1;
constexpr int kHighByte = 1 - kLowByte;

// The pixels of a 16-bit screen row that a panel row shows, in order: at
// the precomputed byte offsets of the sampled columns (Sampled), or one
// after the other. A sampled row has a pointer to the row for each byte of
// a pixel, made by the caller of the row loop, so that a column's offset
// reaches both without an addition.
template <bool Sampled>
struct RowPixels {
    const Uint8* in;          // the row (Sampled), else its next pixel
    const Uint32* offsets;    // the next sampled column's byte offset
    const Uint8* low_bytes;   // in + kLowByte
    const Uint8* high_bytes;  // in + kHighByte
    const Uint8* at(int k) const { return Sampled ? in + offsets[k] : in + 2 * k; }
    Uint8 low(int k) const { return Sampled ? low_bytes[offsets[k]] : in[2 * k + kLowByte]; }
    Uint8 high(int k) const { return Sampled ? high_bytes[offsets[k]] : in[2 * k + kHighByte]; }
    void skip(int n)
    {
        if (Sampled)
            offsets += n;
        else
            in += 2 * n;
    }
};

// A 16-bit pixel in the panel's format, from the conversion tables of its
// high and low bytes.
struct Converter {
    const Uint32* high;
    const Uint32* low;
    template <bool Sampled>
    Uint32 operator()(const RowPixels<Sampled>& pixels, int k) const
    {
        return high[pixels.high(k)] | low[pixels.low(k)];
    }
};

// One panel row of count pixels in the screen's own 16-bit format, two to a
// word store where the row allows it (frame-buffer memory takes each store
// as a bus write). Out of line, as the other row loops: each has the
// registers to itself.
template <bool Sampled>
[[gnu::noinline]] void copy_row_16(RowPixels<Sampled> pixels, int count, Uint8* out)
{
    if (count > 0 && reinterpret_cast<uintptr_t>(out) % 4 != 0) {
        store16(out, load16(pixels.at(0)));
        pixels.skip(1);
        out += 2;
        --count;
    }
    for (Uint8* end = out + 8 * (count / 4); out != end; out += 8, pixels.skip(4)) {
        store32(out, pixel_pair(load16(pixels.at(0)), load16(pixels.at(1))));
        store32(out + 4, pixel_pair(load16(pixels.at(2)), load16(pixels.at(3))));
    }
    for (int i = 0; i < count % 4; ++i, out += 2)
        store16(out, load16(pixels.at(i)));
}

// One panel row in another 16-bit format.
template <bool Sampled>
[[gnu::noinline]] void convert_row_16(RowPixels<Sampled> pixels, int count, Uint8* out, Converter convert)
{
    for (Uint8* end = out + 2 * count; out != end; out += 2, pixels.skip(1))
        store16(out, convert(pixels, 0));
}

// One panel row in a 3-byte format (low byte first): four pixels to three
// word stores where the row allows it (on a little-endian machine), the
// row's ends byte by byte.
template <bool Sampled>
[[gnu::noinline]] void convert_row_24(RowPixels<Sampled> pixels, int count, Uint8* out, Converter convert)
{
    auto put = [](Uint8* p, Uint32 v) {
        p[0] = static_cast<Uint8>(v);
        p[1] = static_cast<Uint8>(v >> 8);
        p[2] = static_cast<Uint8>(v >> 16);
    };
    if (SDL_BYTEORDER == SDL_LIL_ENDIAN) {
        for (; count > 0 && reinterpret_cast<uintptr_t>(out) % 4 != 0; --count, out += 3, pixels.skip(1))
            put(out, convert(pixels, 0));
        for (Uint8* end = out + 12 * (count / 4); out != end; out += 12, pixels.skip(4)) {
            const Uint32 a = convert(pixels, 0);
            const Uint32 b = convert(pixels, 1);
            store32(out, a | b << 24);
            const Uint32 c = convert(pixels, 2);
            store32(out + 4, b >> 8 | c << 16);
            const Uint32 d = convert(pixels, 3);
            store32(out + 8, c >> 16 | d << 8);
        }
        count %= 4;
    }
    for (; count > 0; --count, out += 3, pixels.skip(1))
        put(out, convert(pixels, 0));
}

// The conversion tables of a 16-bit screen's format for the panel's, made
// again only when either format changed.
void make_conversion(PanelCopy* copy, const SDL_PixelFormat* from, const SDL_PixelFormat* to)
{
    const Uint32 from_masks[3] = {from->Rmask, from->Gmask, from->Bmask};
    const Uint32 to_masks[4] = {to->Rmask, to->Gmask, to->Bmask, to->Amask};
    if (copy->converted_bytes == to->BytesPerPixel && memcmp(copy->converted_from, from_masks, sizeof from_masks) == 0
        && memcmp(copy->converted_to, to_masks, sizeof to_masks) == 0)
        return;
    const Widening widening = make_widening(from);
    for (Uint32 v = 0; v < 256; ++v) {
        copy->conversion[v] = convert(v << 8, widening, to);
        copy->conversion[256 + v] = convert(v, widening, to);
    }
    memcpy(copy->converted_from, from_masks, sizeof from_masks);
    memcpy(copy->converted_to, to_masks, sizeof to_masks);
    copy->converted_bytes = to->BytesPerPixel;
}

// The rows [first_row, end_row) of a 16-bit screen's columns
// [first_column, end_column) on a 2- or 3-byte panel.
template <bool Sampled>
void show_rows_16(const PanelCopy& copy, const SDL_Surface* screen, SDL_Surface* panel, bool same, int first_row,
                  int end_row, int first_column, int end_column)
{
    const int out_bytes = panel->format->BytesPerPixel;
    const int count = end_column - first_column;
    const Converter convert = {copy.conversion, copy.conversion + 256};
    for (int row = first_row; row < end_row; ++row) {
        const Uint8* in = static_cast<const Uint8*>(screen->pixels) + copy.rows[row] * screen->pitch;
        const RowPixels<Sampled> pixels = {Sampled ? in : in + 2 * first_column, copy.column_bytes + first_column,
                                           in + kLowByte, in + kHighByte};
        Uint8* out = static_cast<Uint8*>(panel->pixels) + (copy.area.y + row) * panel->pitch
                     + (copy.area.x + first_column) * out_bytes;
        if (out_bytes == 3)
            convert_row_24(pixels, count, out, convert);
        else if (same)
            copy_row_16(pixels, count, out);
        else
            convert_row_16(pixels, count, out, convert);
    }
}

// A side's centre samples: entry i is the source index at the centre of
// target index i, for a side of `size` shown on `scaled` pixels.
int* centre_samples(int size, int scaled)
{
    int* samples = static_cast<int*>(malloc(sizeof(int) * static_cast<size_t>(scaled)));
    if (samples == nullptr)
        return nullptr;
    for (int i = 0; i < scaled; ++i)
        samples[i] = static_cast<int>((2LL * i + 1) * size / (2LL * scaled));
    return samples;
}

// The targets [*first, *end) whose samples lie in [from, to).
void targets_within(const int* samples, int count, int from, int to, int* first, int* end)
{
    int i = 0;
    while (i < count && samples[i] < from)
        ++i;
    *first = i;
    while (i < count && samples[i] < to)
        ++i;
    *end = i;
}

bool parse_side(const char** text, char stop, long* value)
{
    char* end = nullptr;
    if (**text < '0' || **text > '9')
        return false;
    errno = 0;
    *value = strtol(*text, &end, 10);
    if (errno != 0 || *end != stop)
        return false;
    *text = end + (stop != 0 ? 1 : 0);
    return true;
}

} // namespace

Panel panel_from(const char* text, bool* valid)
{
    *valid = true;
    Panel panel;
    if (text == nullptr || *text == 0)
        return panel;
    long w = 0, h = 0, depth = 0;
    const char* at = text;
    if (!parse_side(&at, 'x', &w) || !parse_side(&at, 'x', &h) || !parse_side(&at, 0, &depth) || w < 1
        || w > kMaxPanelSide || h < 1 || h > kMaxPanelSide
        || (depth != 15 && depth != 16 && depth != 24 && depth != 32)) {
        *valid = false;
        return panel;
    }
    panel.w = static_cast<int>(w);
    panel.h = static_cast<int>(h);
    panel.depth = static_cast<int>(depth);
    return panel;
}

bool needs_copy(const Panel& panel, int w, int h, int depth)
{
    return panel.w > 0 && (w > panel.w || h > panel.h || depth != panel.depth);
}

PanelArea fit_on_panel(int w, int h, int panel_w, int panel_h)
{
    PanelArea area;
    if (w <= 0 || h <= 0 || panel_w <= 0 || panel_h <= 0)
        return area;
    area.w = w;
    area.h = h;
    if (w > panel_w || h > panel_h) {
        // The side that limits the size takes the panel's whole length.
        if (static_cast<long long>(w) * panel_h >= static_cast<long long>(h) * panel_w) {
            area.w = panel_w;
            area.h = static_cast<int>(static_cast<long long>(h) * panel_w / w);
        } else {
            area.h = panel_h;
            area.w = static_cast<int>(static_cast<long long>(w) * panel_h / h);
        }
        if (area.w < 1)
            area.w = 1;
        if (area.h < 1)
            area.h = 1;
    }
    area.x = (panel_w - area.w) / 2;
    area.y = (panel_h - area.h) / 2;
    return area;
}

bool panel_copy_init(PanelCopy* copy, int w, int h, int panel_w, int panel_h)
{
    panel_copy_free(copy);
    copy->area = fit_on_panel(w, h, panel_w, panel_h);
    copy->screen_w = w;
    copy->screen_h = h;
    if (copy->area.w == 0)
        return false;
    copy->columns = centre_samples(w, copy->area.w);
    copy->rows = centre_samples(h, copy->area.h);
    copy->column_bytes = static_cast<Uint32*>(malloc(sizeof(Uint32) * static_cast<size_t>(copy->area.w)));
    copy->conversion = static_cast<Uint32*>(malloc(sizeof(Uint32) * 512));
    if (copy->columns == nullptr || copy->rows == nullptr || copy->column_bytes == nullptr
        || copy->conversion == nullptr) {
        panel_copy_free(copy);
        return false;
    }
    for (int i = 0; i < copy->area.w; ++i)
        copy->column_bytes[i] = static_cast<Uint32>(2 * copy->columns[i]);
    return true;
}

void panel_copy_free(PanelCopy* copy)
{
    free(copy->columns);
    free(copy->rows);
    free(copy->column_bytes);
    free(copy->conversion);
    *copy = PanelCopy();
}

SDL_Rect show_on_panel(PanelCopy* copy, const SDL_Surface* screen, SDL_Rect part, SDL_Surface* panel)
{
    SDL_Rect written = {0, 0, 0, 0};
    const PanelArea& area = copy->area;
    if (copy->columns == nullptr || screen == nullptr || panel == nullptr || screen->w != copy->screen_w
        || screen->h != copy->screen_h || panel->w < area.x + area.w || panel->h < area.y + area.h
        || screen->pixels == nullptr || panel->pixels == nullptr || screen->format->palette != nullptr
        || panel->format->palette != nullptr)
        return written;
    int first_column, end_column, first_row, end_row;
    targets_within(copy->columns, area.w, part.x, part.x + part.w, &first_column, &end_column);
    targets_within(copy->rows, area.h, part.y, part.y + part.h, &first_row, &end_row);
    if (first_column >= end_column || first_row >= end_row)
        return written;
    written.x = static_cast<Sint16>(area.x + first_column);
    written.y = static_cast<Sint16>(area.y + first_row);
    written.w = static_cast<Uint16>(end_column - first_column);
    written.h = static_cast<Uint16>(end_row - first_row);

    const SDL_PixelFormat* from = screen->format;
    const SDL_PixelFormat* to = panel->format;
    const int in_bytes = from->BytesPerPixel;
    const int out_bytes = to->BytesPerPixel;
    const bool same = same_format(from, to);
    // A 16-bit screen whose pixels and rows lie on 2-byte boundaries, on a
    // 3-byte panel or a 2-byte one whose pixels do too.
    const auto aligned = [](const SDL_Surface* s, int bytes) {
        return reinterpret_cast<uintptr_t>(s->pixels) % bytes == 0 && s->pitch % bytes == 0;
    };
    if (in_bytes == 2 && aligned(screen, 2) && (out_bytes == 3 || (out_bytes == 2 && aligned(panel, 2)))) {
        if (!same)
            make_conversion(copy, from, to);
        if (area.w == copy->screen_w)
            show_rows_16<false>(*copy, screen, panel, same, first_row, end_row, first_column, end_column);
        else
            show_rows_16<true>(*copy, screen, panel, same, first_row, end_row, first_column, end_column);
        return written;
    }

    const Widening widening = make_widening(from);
    for (int row = first_row; row < end_row; ++row) {
        const Uint8* in = static_cast<const Uint8*>(screen->pixels) + copy->rows[row] * screen->pitch;
        for (int column = first_column; column < end_column; ++column) {
            const Uint32 pixel = read_pixel(in + copy->columns[column] * in_bytes, in_bytes);
            put_pixel(static_cast<Uint8*>(panel->pixels), area.x + column, area.y + row,
                      same ? pixel : convert(pixel, widening, to), static_cast<Uint8>(out_bytes), panel->pitch);
        }
    }
    return written;
}
