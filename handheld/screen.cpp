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
    if (copy->columns == nullptr || copy->rows == nullptr) {
        panel_copy_free(copy);
        return false;
    }
    return true;
}

void panel_copy_free(PanelCopy* copy)
{
    free(copy->columns);
    free(copy->rows);
    copy->columns = nullptr;
    copy->rows = nullptr;
    copy->area = PanelArea();
}

SDL_Rect show_on_panel(const PanelCopy& copy, const SDL_Surface* screen, SDL_Rect part, SDL_Surface* panel)
{
    SDL_Rect written = {0, 0, 0, 0};
    const PanelArea& area = copy.area;
    if (copy.columns == nullptr || screen == nullptr || panel == nullptr || screen->w != copy.screen_w
        || screen->h != copy.screen_h || panel->w < area.x + area.w || panel->h < area.y + area.h
        || screen->pixels == nullptr || panel->pixels == nullptr || screen->format->palette != nullptr
        || panel->format->palette != nullptr)
        return written;
    int first_column, end_column, first_row, end_row;
    targets_within(copy.columns, area.w, part.x, part.x + part.w, &first_column, &end_column);
    targets_within(copy.rows, area.h, part.y, part.y + part.h, &first_row, &end_row);
    if (first_column >= end_column || first_row >= end_row)
        return written;

    const SDL_PixelFormat* from = screen->format;
    const SDL_PixelFormat* to = panel->format;
    const int in_bytes = from->BytesPerPixel;
    const int out_bytes = to->BytesPerPixel;
    const bool same = same_format(from, to);
    const Widening widening = make_widening(from);
    for (int row = first_row; row < end_row; ++row) {
        const Uint8* in = static_cast<const Uint8*>(screen->pixels) + copy.rows[row] * screen->pitch;
        for (int column = first_column; column < end_column; ++column) {
            const Uint32 pixel = read_pixel(in + copy.columns[column] * in_bytes, in_bytes);
            put_pixel(static_cast<Uint8*>(panel->pixels), area.x + column, area.y + row,
                      same ? pixel : convert(pixel, widening, to), static_cast<Uint8>(out_bytes), panel->pitch);
        }
    }
    written.x = static_cast<Sint16>(area.x + first_column);
    written.y = static_cast<Sint16>(area.y + first_row);
    written.w = static_cast<Uint16>(end_column - first_column);
    written.h = static_cast<Uint16>(end_row - first_row);
    return written;
}
