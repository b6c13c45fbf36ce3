#include "scaling.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#if defined(__aarch64__) && defined(__ARM_NEON)
#include <arm_neon.h>
#endif

namespace {

// The first target column (or row) of an area of `scaled` pixels that shows
// source column s of `size`: the smallest t with t * size / scaled >= s.
int first_target(int s, int size, int scaled)
{
    return static_cast<int>((static_cast<long long>(s) * scaled + size - 1) / size);
}

template <int Bytes>
void copy_row(const Uint8* source_row, const int* offsets, int count, Uint8* target)
{
    for (int i = 0; i < count; ++i)
        std::memcpy(target + i * Bytes, source_row + offsets[i], Bytes);
}

void build_row(int bytes, const Uint8* source_row, const int* offsets, int count, Uint8* target)
{
    switch (bytes) {
    case 1: copy_row<1>(source_row, offsets, count, target); break;
    case 2: copy_row<2>(source_row, offsets, count, target); break;
    case 3: copy_row<3>(source_row, offsets, count, target); break;
    default: copy_row<4>(source_row, offsets, count, target); break;
    }
}

// Four 4-byte pixels, stored at once (SSE2 or NEON).
typedef Uint32 Pixels4 __attribute__((vector_size(16)));

// One 16-bit pixel through the conversion tables.
inline Uint32 convert_pixel(const Uint8* source_row, int s, const Uint32* table)
{
    Uint16 raw;
    std::memcpy(&raw, source_row + 2 * s, 2);
    return table[raw >> 8] + table[256 + (raw & 0xFF)];
}

// One enlarged row of a 16-bit screen in a 4-byte format: each screen
// column of [x0, x1) converted once by the tables (Scaler::conversion) and
// stored on the area's columns that show it, within [t0, t1), the area's
// columns of the row's part; out is the target's pixel at column t0. The
// columns go left to right, four at a time while the row goes on: what a
// store writes past a column's last is the next column's, written next.
void convert_row(const Uint8* source_row, const Uint32* table, const int* starts, int x0, int x1, int t0, int t1,
                 Uint8* out)
{
    Uint8* const row_end = out + 4 * static_cast<size_t>(t1 - t0);
    for (int s = x0; s < x1; ++s) {
        const Uint32 v = convert_pixel(source_row, s, table);
        const int from = std::max(starts[s], t0), to = std::min(starts[s + 1], t1);
        Uint8* o = out + 4 * static_cast<ptrdiff_t>(from - t0);
        Uint8* const end = out + 4 * static_cast<ptrdiff_t>(to - t0);
        const Pixels4 four = {v, v, v, v};
        for (; o < end && o + sizeof four <= row_end; o += sizeof four)
            std::memcpy(o, &four, sizeof four);
        for (; o < end; o += 4)
            std::memcpy(o, &v, 4);
    }
}

// convert_row for a whole factor K (0: k, any): screen column s shows on
// the k columns from (s - x0) * k on. For K from 1 to 4, four screen pixels
// at a time make K stores of four pixels, each byte written once; else
// each pixel's columns take stores of four while they stay within the
// row's part (what one writes past the pixel's columns is the next
// pixels', written next). The rest one by one.
template <int K>
void convert_row_whole(const Uint8* source_row, const Uint32* table, int x0, int x1, int k, Uint8* out)
{
    int s = x0;
    if constexpr (K > 0) {
        for (; s + 4 <= x1; s += 4, out += 16 * K) {
            const Uint32 v[4] = {convert_pixel(source_row, s, table), convert_pixel(source_row, s + 1, table),
                                 convert_pixel(source_row, s + 2, table), convert_pixel(source_row, s + 3, table)};
            Uint32 run[4 * K];
            for (int i = 0; i < 4 * K; ++i)
                run[i] = v[i / K];
            std::memcpy(out, run, sizeof run);
        }
    }
    const int factor = K > 0 ? K : k;
    const size_t step = 4 * static_cast<size_t>(factor);
    const Uint8* const end = out + step * static_cast<size_t>(x1 - s);
    for (; s < x1; ++s, out += step) {
        const Uint32 v = convert_pixel(source_row, s, table);
        const Pixels4 four = {v, v, v, v};
        size_t o = 0;
        for (; o < step && out + o + sizeof four <= end; o += sizeof four)
            std::memcpy(out + o, &four, sizeof four);
        for (; o < step; o += 4)
            std::memcpy(out + o, &v, 4);
    }
}

// The rule's 8-bit values of the 5-bit and 6-bit channels.
template <Widening565 Rule>
struct WideningTables {
    Uint8 five[32] = {}, six[64] = {};
    constexpr WideningTables()
    {
        for (unsigned v = 0; v < 32; ++v)
            five[v] = static_cast<Uint8>(Rule == Widening565::kShift ? v << 3 : v * 255 / 31);
        // Green's parts in the pixel's high byte and in its low byte, each
        // widened and added (see Widening565).
        for (unsigned g = 0; g < 64; ++g)
            six[g] = static_cast<Uint8>(Rule == Widening565::kShift ? g << 2
                                                                    : ((g >> 3) << 3) * 255 / 63 + (g & 7) * 255 / 63);
    }
};

// A row of a 16-bit screen at the area's own width into 4-byte pixels,
// little-endian, blue, green, red and the unused byte (RedFirst: red,
// green, blue), that byte SDL 2's 0xFF under the kScale rule, else 0. On
// aarch64 16 pixels at a time by vector table look-ups (24 instructions
// with GCC 10, where the conversion tables take about ten a pixel); the
// rest one by one.
template <Widening565 Rule, bool RedFirst>
void convert_row_direct(const Uint8* __restrict source_row, int count, Uint8* __restrict out)
{
    static constexpr WideningTables<Rule> kTables;
    constexpr Uint8 kUnused = Rule == Widening565::kScale ? 0xFF : 0;
    int i = 0;
#if defined(__aarch64__) && defined(__ARM_NEON)
    const uint8x16x2_t five = {{vld1q_u8(kTables.five), vld1q_u8(kTables.five + 16)}};
    const uint8x16x4_t six = {
        {vld1q_u8(kTables.six), vld1q_u8(kTables.six + 16), vld1q_u8(kTables.six + 32), vld1q_u8(kTables.six + 48)}};
    for (; i + 16 <= count; i += 16) {
        const uint8x16x2_t p = vld2q_u8(source_row + 2 * i);  // the pixels' low bytes, their high bytes
        const uint8x16_t b = vqtbl2q_u8(five, vandq_u8(p.val[0], vdupq_n_u8(31)));
        const uint8x16_t r = vqtbl2q_u8(five, vshrq_n_u8(p.val[1], 3));
        // Green: the high byte's low 3 bits above the low byte's top 3.
        const uint8x16_t green = vandq_u8(vsliq_n_u8(vshrq_n_u8(p.val[0], 5), p.val[1], 3), vdupq_n_u8(63));
        const uint8x16_t g = vqtbl4q_u8(six, green);
        const uint8x16x4_t pixels = {{RedFirst ? r : b, g, RedFirst ? b : r, vdupq_n_u8(kUnused)}};
        vst4q_u8(out + 4 * i, pixels);
    }
#endif
    for (; i < count; ++i) {
        Uint16 p;
        std::memcpy(&p, source_row + 2 * i, 2);
        const Uint8 r = kTables.five[p >> 11], g = kTables.six[(p >> 5) & 63], b = kTables.five[p & 31];
        Uint8* o = out + 4 * i;
        o[0] = RedFirst ? r : b;
        o[1] = g;
        o[2] = RedFirst ? b : r;
        o[3] = kUnused;
    }
}

// Elsewhere the conversion tables are as quick as the one-by-one loop.
#if defined(__aarch64__) && defined(__ARM_NEON)
constexpr bool kVectorRows = true;
#else
constexpr bool kVectorRows = false;
#endif

template <Widening565 Rule>
DirectRow direct_row_for(int r, int g, int b)
{
    if (r == 2 && g == 1 && b == 0)
        return convert_row_direct<Rule, false>;
    if (r == 0 && g == 1 && b == 2)
        return convert_row_direct<Rule, true>;
    return nullptr;
}

// The arithmetic conversion for the target's layout where there is one and
// it gives every value the tables give; else null.
DirectRow direct_row(const std::vector<Uint32>& table, const SDL_PixelFormat* target, Widening565 rule)
{
    if (!kVectorRows || SDL_BYTEORDER != SDL_LIL_ENDIAN)
        return nullptr;
    const int r = __builtin_ctz(target->Rmask) / 8, g = __builtin_ctz(target->Gmask) / 8,
              b = __builtin_ctz(target->Bmask) / 8;
    const DirectRow row = rule == Widening565::kShift ? direct_row_for<Widening565::kShift>(r, g, b)
                                                      : direct_row_for<Widening565::kScale>(r, g, b);
    if (row == nullptr)
        return nullptr;
    std::vector<Uint16> every(0x10000);
    std::vector<Uint32> converted(0x10000);
    for (Uint32 p = 0; p < 0x10000; ++p)
        every[p] = static_cast<Uint16>(p);
    row(reinterpret_cast<const Uint8*>(every.data()), 0x10000, reinterpret_cast<Uint8*>(converted.data()));
    for (Uint32 p = 0; p < 0x10000; ++p)
        if (converted[p] != table[p >> 8] + table[256 + (p & 0xFF)])
            return nullptr;
    return row;
}

} // namespace

int scale_from(const char* text, bool* valid)
{
    *valid = true;
    if (text == nullptr || *text == 0)
        return 0;
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != 0 || value < 1 || value > kMaxScale) {
        *valid = false;
        return 0;
    }
    return static_cast<int>(value);
}

bool switch_from(const char* text, bool* valid)
{
    *valid = true;
    if (text == nullptr || *text == 0 || std::strcmp(text, "0") == 0)
        return false;
    if (std::strcmp(text, "1") == 0)
        return true;
    *valid = false;
    return false;
}

unsigned long window_id_from(const char* text, bool* valid)
{
    *valid = true;
    if (text == nullptr || *text == 0)
        return 0;
    char* end = nullptr;
    errno = 0;
    const unsigned long long value = std::strtoull(text, &end, 0);
    // X ids are 29-bit numbers; a sign or anything after the digits is no id.
    if (errno != 0 || end == text || *end != 0 || *text == '-' || *text == '+' || value == 0 || value > 0x1FFFFFFF) {
        *valid = false;
        return 0;
    }
    return static_cast<unsigned long>(value);
}

int default_scale(int w, int h, int display_w, int display_h)
{
    if (w <= 0 || h <= 0 || display_w <= 0 || display_h <= 0)
        return 1;
    const long long across = 4LL * display_w / (5LL * w);
    const long long down = 4LL * display_h / (5LL * h);
    return static_cast<int>(std::clamp(std::min(across, down), 1LL, static_cast<long long>(kMaxScale)));
}

Area fit_area(int w, int h, int area_w, int area_h)
{
    Area area;
    if (w <= 0 || h <= 0 || area_w <= 0 || area_h <= 0)
        return area;
    if (w <= area_w && h <= area_h) {
        const int factor = std::min(area_w / w, area_h / h);
        area.w = w * factor;
        area.h = h * factor;
    } else if (static_cast<long long>(area_w) * h <= static_cast<long long>(area_h) * w) {
        area.w = area_w;  // the width decides
        area.h = std::max(1, static_cast<int>(static_cast<long long>(h) * area_w / w));
    } else {
        area.h = area_h;
        area.w = std::max(1, static_cast<int>(static_cast<long long>(w) * area_h / h));
    }
    area.x = (area_w - area.w) / 2;
    area.y = (area_h - area.h) / 2;
    return area;
}

bool update_rect_part(const SDL_Surface* surface, Sint32 x, Sint32 y, Uint32 w, Uint32 h, SDL_Rect* part)
{
    if (w == 0)
        w = static_cast<Uint32>(surface->w);
    if (h == 0)
        h = static_cast<Uint32>(surface->h);
    if (x < 0 || y < 0 || static_cast<long long>(x) + w > surface->w || static_cast<long long>(y) + h > surface->h)
        return false;
    *part = {static_cast<Sint16>(x), static_cast<Sint16>(y), static_cast<Uint16>(w), static_cast<Uint16>(h)};
    return true;
}

void scaler_init(Scaler* scaler, int source_w, int source_h, int bytes_per_pixel, const Area& area)
{
    scaler->area = area;
    scaler->source_w = source_w;
    scaler->source_h = source_h;
    scaler->source_bytes = bytes_per_pixel;
    scaler->bytes = bytes_per_pixel;
    scaler->same_width = area.w == source_w;
    scaler->conversion.clear();
    scaler->direct_row = nullptr;
    scaler->column_offsets.resize(static_cast<size_t>(std::max(area.w, 0)));
    for (int t = 0; t < area.w; ++t)
        scaler->column_offsets[static_cast<size_t>(t)] =
            static_cast<int>(static_cast<long long>(t) * source_w / area.w) * bytes_per_pixel;
    scaler->column_starts.resize(static_cast<size_t>(std::max(source_w, 0)) + 1);
    for (int s = 0; s <= source_w && source_w > 0; ++s)
        scaler->column_starts[static_cast<size_t>(s)] = area.w > 0 ? first_target(s, source_w, area.w) : 0;
}

bool is_sdl12_compat()
{
    const SDL_version* v = SDL_Linked_Version();
    return v->major == 1 && v->minor == 2 && v->patch >= 50;
}

Widening565 sdl_widening()
{
    return is_sdl12_compat() ? Widening565::kScale : Widening565::kShift;
}

bool converts_to(const SDL_PixelFormat* target)
{
    const auto whole_byte = [](Uint32 mask) {
        return mask == 0xFFu || mask == 0xFF00u || mask == 0xFF0000u || mask == 0xFF000000u;
    };
    return target != nullptr && target->BytesPerPixel == 4 && target->palette == nullptr && target->Amask == 0
           && whole_byte(target->Rmask) && whole_byte(target->Gmask) && whole_byte(target->Bmask)
           && target->Rmask != target->Gmask && target->Gmask != target->Bmask && target->Rmask != target->Bmask;
}

bool scaler_convert(Scaler* scaler, const SDL_PixelFormat* screen, const SDL_PixelFormat* target, Widening565 rule)
{
    if (screen == nullptr || screen->BytesPerPixel != 2 || screen->palette != nullptr || screen->Rmask != 0xF800
        || screen->Gmask != 0x07E0 || screen->Bmask != 0x001F || !converts_to(target))
        return false;
    const auto widen = [rule](Uint32 part, int bits) {
        return rule == Widening565::kShift ? part << (8 - bits) : part * 255 / ((1u << bits) - 1);
    };
    const auto place = [](Uint32 byte, Uint32 mask) { return byte << __builtin_ctz(mask); };
    // SDL 2 sets the byte that no channel uses, as if it were alpha.
    const Uint32 unused = rule == Widening565::kScale ? ~(target->Rmask | target->Gmask | target->Bmask) : 0;
    scaler->conversion.resize(512);
    for (Uint32 v = 0; v < 256; ++v) {
        // High byte: red's 5 bits and green's top 3; low byte: green's low 3
        // and blue's 5.
        scaler->conversion[v] =
            place(widen(v >> 3, 5), target->Rmask) + place(widen((v & 7) << 3, 6), target->Gmask) + unused;
        scaler->conversion[256 + v] = place(widen(v >> 5, 6), target->Gmask) + place(widen(v & 31, 5), target->Bmask);
    }
    scaler->direct_row = direct_row(scaler->conversion, target, rule);
    scaler->source_bytes = 2;
    scaler->bytes = 4;
    return true;
}

SDL_Rect scale_part(const Scaler& scaler, const SDL_Surface* source, SDL_Rect part, SDL_Surface* target)
{
    SDL_Rect written = {0, 0, 0, 0};
    const Area& area = scaler.area;
    if (source == nullptr || target == nullptr || source->pixels == nullptr || target->pixels == nullptr
        || source->w != scaler.source_w || source->h != scaler.source_h || area.w <= 0 || area.h <= 0
        || source->format->BytesPerPixel != scaler.source_bytes || target->format->BytesPerPixel != scaler.bytes)
        return written;
    const int x0 = std::max<int>(part.x, 0), x1 = std::min<int>(part.x + part.w, source->w);
    const int y0 = std::max<int>(part.y, 0), y1 = std::min<int>(part.y + part.h, source->h);
    if (x0 >= x1 || y0 >= y1)
        return written;
    // The area's columns and rows that show the part, within the target.
    const int tx0 = std::max(area.x + first_target(x0, source->w, area.w), 0);
    const int tx1 = std::min(area.x + first_target(x1, source->w, area.w), target->w);
    const int ty0 = std::max(area.y + first_target(y0, source->h, area.h), 0);
    const int ty1 = std::min(area.y + first_target(y1, source->h, area.h), target->h);
    if (tx0 >= tx1 || ty0 >= ty1)
        return written;
    const int bytes = scaler.bytes;
    const int* offsets = scaler.column_offsets.data() + (tx0 - area.x);
    const int count = tx1 - tx0;
    const Uint8* source_pixels = static_cast<const Uint8*>(source->pixels);
    Uint8* target_pixels = static_cast<Uint8*>(target->pixels);
    const bool converting = !scaler.conversion.empty();
    // A whole factor, the part's columns all within the target: each
    // screen column shows on `factor` columns.
    const int factor = area.w / source->w;
    const bool whole = area.w % source->w == 0 && tx0 - area.x == x0 * factor && tx1 - area.x == x1 * factor;
    const auto whole_row = factor == 1   ? convert_row_whole<1>
                           : factor == 2 ? convert_row_whole<2>
                           : factor == 3 ? convert_row_whole<3>
                           : factor == 4 ? convert_row_whole<4>
                                         : convert_row_whole<0>;
    int previous_row = -1;
    const Uint8* previous = nullptr;
    for (int ty = ty0; ty < ty1; ++ty) {
        const int sy = static_cast<int>(static_cast<long long>(ty - area.y) * source->h / area.h);
        Uint8* row = target_pixels + static_cast<size_t>(ty) * target->pitch + static_cast<size_t>(tx0) * bytes;
        const Uint8* source_row = source_pixels + static_cast<size_t>(sy) * source->pitch;
        if (sy == previous_row)
            std::memcpy(row, previous, static_cast<size_t>(count) * bytes);  // an enlarged row repeats
        else if (converting && scaler.same_width && scaler.direct_row != nullptr)
            scaler.direct_row(source_row + 2 * static_cast<size_t>(tx0 - area.x), count, row);
        else if (converting && whole)
            whole_row(source_row, scaler.conversion.data(), x0, x1, factor, row);
        else if (converting)
            convert_row(source_row, scaler.conversion.data(), scaler.column_starts.data(), x0, x1, tx0 - area.x,
                        tx1 - area.x, row);
        else if (scaler.same_width)
            std::memcpy(row, source_row + offsets[0], static_cast<size_t>(count) * bytes);
        else
            build_row(bytes, source_row, offsets, count, row);
        previous_row = sy;
        previous = row;
    }
    written.x = static_cast<Sint16>(tx0);
    written.y = static_cast<Sint16>(ty0);
    written.w = static_cast<Uint16>(tx1 - tx0);
    written.h = static_cast<Uint16>(ty1 - ty0);
    return written;
}

SDL_Rect changed_rows(ShownCopy* copy, const SDL_Surface* screen, SDL_Rect part)
{
    SDL_Rect changed = {0, 0, 0, 0};
    if (screen == nullptr || screen->pixels == nullptr || screen->w <= 0 || screen->h <= 0)
        return changed;
    const int bytes = screen->format->BytesPerPixel;
    const int x0 = std::max<int>(part.x, 0), x1 = std::min<int>(part.x + part.w, screen->w);
    const int y0 = std::max<int>(part.y, 0), y1 = std::min<int>(part.y + part.h, screen->h);
    if (x0 >= x1 || y0 >= y1)
        return changed;
    if (copy->w != screen->w || copy->h != screen->h || copy->row_bytes != screen->w * bytes) {
        copy->w = screen->w;
        copy->h = screen->h;
        copy->row_bytes = screen->w * bytes;
        copy->pixels.assign(static_cast<size_t>(copy->row_bytes) * screen->h, 0);
        copy->complete = false;
    }
    // Until the whole screen has been shown once, every part is news.
    const bool all = !copy->complete;
    if (x0 == 0 && y0 == 0 && x1 == screen->w && y1 == screen->h)
        copy->complete = true;
    const size_t offset = static_cast<size_t>(x0) * bytes, length = static_cast<size_t>(x1 - x0) * bytes;
    int first = -1, last = -1;
    for (int y = y0; y < y1; ++y) {
        const Uint8* now = static_cast<const Uint8*>(screen->pixels) + static_cast<size_t>(y) * screen->pitch + offset;
        Uint8* kept = copy->pixels.data() + static_cast<size_t>(y) * copy->row_bytes + offset;
        if (all || std::memcmp(now, kept, length) != 0) {
            std::memcpy(kept, now, length);
            if (first < 0)
                first = y;
            last = y;
        }
    }
    if (first < 0)
        return changed;
    changed.x = static_cast<Sint16>(x0);
    changed.y = static_cast<Sint16>(first);
    changed.w = static_cast<Uint16>(x1 - x0);
    changed.h = static_cast<Uint16>(last + 1 - first);
    return changed;
}

bool is_fullscreen_toggle(const SDL_Event& event)
{
    if (event.type != SDL_KEYDOWN)
        return false;
    const SDLKey key = event.key.keysym.sym;
    return key == SDLK_F11 || ((key == SDLK_RETURN || key == SDLK_KP_ENTER) && (event.key.keysym.mod & KMOD_ALT) != 0);
}
