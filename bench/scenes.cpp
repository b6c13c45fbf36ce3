/*
 * Builds the surfaces for two effects and runs each effect's frame three ways: by a single call,
 * by separate passes, and by plain loops over static arrays. The fader's state travels in a
 * FaderScene, while the drift code works on the shared screen, source_images and canvas. Each
 * setup must run before its frames, and plain_fader_setup needs a scene that is already set up.
 * Fixed seeds give the variants the same starting pictures. The last two functions write pictures
 * and a font to disk.
 */
#include "scenes.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "canvas.h"
#include "fader.h"

namespace fxbench {

SDL_Surface* make_screen(int w, int h)
{
    return fxtest::screen565(w, h).release();
}

SDL_Surface* make_picture(int w, int h, unsigned seed)
{
    SDL_Surface* s = fxtest::picture_bgr24(w, h).release();
    if (s == nullptr)
        return nullptr;
    // Xorshift maps zero to zero, so the state must start nonzero; the seeds used here, 1 to 5,
    // all do.
    Uint32 state = seed * 2654435761u + 1;
    for (int y = 0; y < h; ++y) {
        // Rows are found by pitch, since a surface may pad each row beyond w * 3 bytes.
        Uint8* row = static_cast<Uint8*>(s->pixels) + y * s->pitch;
        for (int i = 0; i < w * 3; ++i) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            row[i] = static_cast<Uint8>(state >> 24);
        }
    }
    return s;
}

void fader_setup(FaderScene* scene)
{
    scene->screen = make_screen(kFaderWidth, kFaderHeight);
    scene->picture = make_picture(kFaderWidth, kFaderHeight, 5);
    scene->weight = 1.0f;
    SDL_BlitSurface(scene->picture, nullptr, scene->screen, nullptr);
}

void fader_frame(FaderScene* scene)
{
    fade_frame(scene->screen, scene->picture, &scene->weight);
}

void fader_passes_frame(FaderScene* scene)
{
    add_to_pixels(scene->screen, 1);
    add_to_pixels(scene->picture, 2);
    // The step comes before the blend, so the first frame already uses 1.0 plus one step, as in
    // plain_fader_frame.
    scene->weight = scene->weight + kFadeWeightStep;
    blend_surfaces(scene->screen, scene->picture, scene->weight);
}

void fader_teardown(FaderScene* scene)
{
    SDL_FreeSurface(scene->screen);
    SDL_FreeSurface(scene->picture);
    *scene = FaderScene{};
}

void drift_setup()
{
    screen = make_screen(kDriftWidth, kDriftHeight);
    for (int i = 0; i < kSourceImages; ++i)
        source_images[i] = make_picture(kDriftWidth, kDriftHeight, static_cast<unsigned>(i + 1));
    // Red starts as the one channel that drifts, matching the plain loop, which adds 1 to channel
    // 0 and subtracts 1 from the others.
    drift_red = 1;
    drift_green = drift_blue = 0;
    seed_canvas(1);
}

void drift_frame()
{
    render_frame(screen);
}

void drift_passes_frame()
{
    // Smoothing runs before the blend, and rand() is drawn once per frame, as in
    // plain_drift_frame; another draw would change which pictures later frames pick.
    smooth_and_drift();
    blend_in_image(source_images[std::rand() % kSourceImages]);
    present_canvas(screen);
}

void drift_teardown()
{
    for (SDL_Surface*& picture : source_images) {
        SDL_FreeSurface(picture);
        picture = nullptr;
    }
    SDL_FreeSurface(screen);
    screen = nullptr;
}

// ---- plain loops ----

namespace {

struct PlainFader {
    Uint16 screen[kFaderHeight][kFaderWidth];
    Uint8 picture[kFaderHeight][kFaderWidth * 3];  // blue, green, red
    float weight;
} plain_fader;

struct PlainDrift {
    // Indexed column first, unlike the pictures and the screen. Bytes 0 to 2 are red, green and
    // blue; the loops here leave the fourth alone.
    Uint8 canvas[kDriftWidth][kDriftHeight][4];
    Uint8 pictures[kSourceImages][kDriftHeight][kDriftWidth * 3];  // blue, green, red
    Uint16 screen[kDriftHeight][kDriftWidth];
    float weight;
} plain_drift;

Uint16 rgb565(Uint8 r, Uint8 g, Uint8 b)
{
    // Drops the low 3, 2 and 3 bits. For example (255, 128, 8) gives 31 << 11 | 32 << 5 | 1 =
    // 64513.
    return static_cast<Uint16>((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3));
}

void copy_rows(const SDL_Surface* s, Uint8* out, int row_bytes)
{
    // Packs the rows without the surface's padding, so out must hold s->h * row_bytes bytes.
    for (int y = 0; y < s->h; ++y)
        std::memcpy(out + y * row_bytes, static_cast<const Uint8*>(s->pixels) + y * s->pitch,
                    static_cast<size_t>(row_bytes));
}

} // namespace

void plain_fader_setup(const FaderScene& scene)
{
    copy_rows(scene.picture, &plain_fader.picture[0][0], kFaderWidth * 3);
    copy_rows(scene.screen, reinterpret_cast<Uint8*>(&plain_fader.screen[0][0]), kFaderWidth * 2);
    plain_fader.weight = 1.0f;
}

void plain_fader_frame()
{
    PlainFader& f = plain_fader;
    for (int y = 0; y < kFaderHeight; ++y)
        for (int x = 0; x < kFaderWidth; ++x)
            f.screen[y][x] = static_cast<Uint16>(f.screen[y][x] + 1);
    for (int y = 0; y < kFaderHeight; ++y)
        for (int x = 0; x < kFaderWidth; ++x) {
            Uint8* p = &f.picture[y][x * 3];
            // The three bytes form one 24-bit number, so a carry moves from blue into green: bytes
            // 255, 16, 0 become 1, 17, 0. A carry out of red is dropped.
            const Uint32 v = (p[0] | p[1] << 8 | p[2] << 16) + 2u;
            p[0] = static_cast<Uint8>(v);
            p[1] = static_cast<Uint8>(v >> 8);
            p[2] = static_cast<Uint8>(v >> 16);
        }
    f.weight = f.weight + kFadeWeightStep;
    const float w = f.weight;
    const float s = 0.0f;  // the 16-bit screen gives no colour bytes
    for (int y = 0; y < kFaderHeight; ++y)
        for (int x = 0; x < kFaderWidth; ++x) {
            const Uint8* p = &f.picture[y][x * 3];
            // The cast through Uint32 keeps the low 8 bits, so bright values wrap instead of
            // clamping: 200 * 1.5 = 300 becomes 44. A direct float to Uint8 cast would be
            // undefined above 255.
            const Uint8 r = static_cast<Uint8>(static_cast<Uint32>(s + static_cast<float>(p[2]) * w));
            const Uint8 g = static_cast<Uint8>(static_cast<Uint32>(s + static_cast<float>(p[1]) * w));
            const Uint8 b = static_cast<Uint8>(static_cast<Uint32>(s + static_cast<float>(p[0]) * w));
            f.screen[y][x] = rgb565(r, g, b);
        }
}

void plain_drift_setup()
{
    PlainDrift& d = plain_drift;
    for (int i = 0; i < kSourceImages; ++i) {
        SDL_Surface* s = make_picture(kDriftWidth, kDriftHeight, static_cast<unsigned>(i + 1));
        copy_rows(s, &d.pictures[i][0][0], kDriftWidth * 3);
        SDL_FreeSurface(s);
    }
    // Restarts rand() so that the canvas and the later picture choices repeat. The loop order
    // below decides which draw goes to which channel, so reordering it changes the canvas.
    std::srand(1);
    for (int x = 0; x < kDriftWidth; ++x)
        for (int y = 0; y < kDriftHeight; ++y)
            for (int ch = 0; ch < 3; ++ch)
                d.canvas[x][y][ch] = d.pictures[std::rand() % kSourceImages][y][x * 3 + 2 - ch];
    d.weight = 1.0f;
}

void plain_drift_frame()
{
    PlainDrift& d = plain_drift;
    // The last column and row are left out because they lack a right or lower neighbour. Working
    // in place is fine in this order: the three neighbours read are visited later, so they still
    // hold the previous frame's values.
    for (int x = 0; x < kDriftWidth - 1; ++x)
        for (int y = 0; y < kDriftHeight - 1; ++y)
            for (int ch = 0; ch < 3; ++ch) {
                const int m = (d.canvas[x][y][ch] + d.canvas[x + 1][y][ch] + d.canvas[x][y + 1][ch]
                               + d.canvas[x + 1][y + 1][ch]) >> 2;
                // Values 10, 20, 30 and 41 sum to 101, so m is 25: red becomes 26, another channel
                // 24. The cast wraps at the ends, 256 to 0 and -1 to 255.
                d.canvas[x][y][ch] = static_cast<Uint8>(ch == 0 ? m + 1 : m - 1);
            }
    const int k = std::rand() % kSourceImages;
    const float w = d.weight;
    for (int x = 0; x < kDriftWidth; ++x)
        for (int y = 0; y < kDriftHeight; ++y) {
            const Uint8* p = &d.pictures[k][y][x * 3];
            // 2 - ch turns the canvas's red-first order into the picture's blue-first order. Sums
            // wrap as in the fader: 200 + 100 * 1.0 becomes 44.
            for (int ch = 0; ch < 3; ++ch)
                d.canvas[x][y][ch] = static_cast<Uint8>(static_cast<Uint32>(
                    static_cast<float>(d.canvas[x][y][ch]) + static_cast<float>(p[2 - ch]) * w));
        }
    for (int x = 0; x < kDriftWidth; ++x)
        for (int y = 0; y < kDriftHeight; ++y)
            d.screen[y][x] = rgb565(d.canvas[x][y][0], d.canvas[x][y][1], d.canvas[x][y][2]);
}

// ---- files ----

bool write_drift_pictures(const std::string& folder)
{
    for (int i = 0; i < kSourceImages; ++i) {
        // Seeds 1 to kSourceImages again, so the files hold the same pixels as drift_setup's
        // pictures.
        SDL_Surface* s = make_picture(kDriftWidth, kDriftHeight, static_cast<unsigned>(i + 1));
        if (s == nullptr)
            return false;
        const std::string name = folder + "/img" + std::to_string(i + 1) + ".bmp";
        fxtest::write_file(name, fxtest::bmp24(s->w, s->h, [s](int x, int y) {
                               const Uint8* p = fxtest::byte_at(s, x, y);
                               return fxtest::Rgb{p[2], p[1], p[0]};
                           }));
        SDL_FreeSurface(s);
        // Reading the file back is the check that it was written; on failure the files written
        // earlier stay in the folder.
        if (fxtest::read_file(name).empty())
            return false;
    }
    return true;
}

bool write_test_font(const std::string& path)
{
    constexpr int kWidth = 8;
    constexpr int kHeight = 10;
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    // Writes the low byte first whatever the host's byte order, as read_item expects; -100 becomes
    // 9C FF FF FF.
    auto put = [file](Sint32 v) {
        const Uint32 u = static_cast<Uint32>(v);
        const unsigned char b[4] = {static_cast<unsigned char>(u), static_cast<unsigned char>(u >> 8),
                                    static_cast<unsigned char>(u >> 16), static_cast<unsigned char>(u >> 24)};
        std::fwrite(b, 4, 1, file);
    };
    put(kFontMagic);
    put(kWidth);
    put(kHeight);
    put(0);
    // Glyph, column, row is the order font_load reads. With the four header items this makes 4 +
    // 128 * 8 * 10 = 10244 items, or 40976 bytes.
    for (int n = 0; n < kFontGlyphs; ++n)
        for (int i = 0; i < kWidth; ++i)
            for (int j = 0; j < kHeight; ++j) {
                // Printable glyphs get a fixed pattern inside a 1-pixel margin.
                const bool printable = n > 32 && n < 127;
                const bool inside = i >= 1 && i <= 6 && j >= 1 && j <= 8;
                // i * 3 never changes the remainder, so ink depends on n + j and forms horizontal
                // stripes: for n = 65, rows 1, 4 and 7 are blank.
                put(printable && inside && (n + i * 3 + j) % 3 != 0 ? 1 : 0);
            }
    // fclose flushes buffered data, so a write that fails only then still gives false.
    return std::fclose(file) == 0;
}

} // namespace fxbench
