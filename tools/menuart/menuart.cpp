// menuart: the pictures that the handhelds' menus show for the two programs,
// made from the programs' own frames (drawn by their passes, see frames.h)
// and their font:
//
//   menuart OUT_DIR FONT.mxf      (run in the folder that holds the pictures)
//
// For each program NAME (driftfx: its 5th frame, seed 1; fadefx: its 4th):
//   NAME.png        32 x 32, beside NAME.gpe for the GP2X F100/F200 menu,
//                   which draws only its top-left 20 x 15: the whole frame
//                   shrunk to exactly that, the name beside and below it
//   NAME-icon.png   26 x 26, the Wiz and Caanoo launcher's icon: the frame
//                   shrunk to fit, centred on black
//   NAME-title.png  305 x 57, the launcher's title picture: a band across
//                   the frame, darkened, with the name and a line about the
//                   program in the font
#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "font.h"
#include "frames.h"
#include "image.h"
#include "text.h"

namespace {

constexpr int kMenuIcon = 32;      // the F100/F200 menu's icon file
constexpr int kMenuShownW = 20;    // the part of it that the menu draws
constexpr int kMenuShownH = 15;
constexpr int kLauncherIcon = 26;  // the Wiz/Caanoo launcher's icon
constexpr int kTitleW = 305;       // and its title picture
constexpr int kTitleH = 57;
constexpr double kTitleDim = 0.45;

struct Program {
    const char* name;
    int frame;
    const char* first;   // the name's parts on the F100/F200 icon: below
    const char* second;  // the frame, and beside it
    const char* about;
};
constexpr Program kPrograms[] = {
    {"driftfx", 5, "drift", "fx", "four pictures drifting in colour"},
    {"fadefx", 4, "fade", "fx", "a picture fading in colour bands"},
};
constexpr long long kSeed = 1;

int fail(const std::string& message)
{
    std::fprintf(stderr, "menuart: %s\n", message.c_str());
    return 1;
}

// The part (x, y, w, h) of the picture shrunk to tw x th: each pixel the
// average of the pixels it covers.
fxtest::Picture shrink(const fxtest::Picture& from, int x, int y, int w, int h, int tw, int th)
{
    return fxtest::picture(tw, th, [&](int tx, int ty) {
        const int x0 = x + tx * w / tw, x1 = std::max(x0 + 1, x + (tx + 1) * w / tw);
        const int y0 = y + ty * h / th, y1 = std::max(y0 + 1, y + (ty + 1) * h / th);
        long sum[3] = {0, 0, 0};
        for (int sy = y0; sy < y1; ++sy)
            for (int sx = x0; sx < x1; ++sx) {
                const fxtest::Rgb c = from.at(sx, sy);
                sum[0] += c.r;
                sum[1] += c.g;
                sum[2] += c.b;
            }
        const long n = static_cast<long>(x1 - x0) * (y1 - y0);
        return fxtest::Rgb{static_cast<Uint8>((sum[0] + n / 2) / n), static_cast<Uint8>((sum[1] + n / 2) / n),
                           static_cast<Uint8>((sum[2] + n / 2) / n)};
    });
}

// Text is drawn by the programs' own draw_text on an SDL surface that holds
// the picture.
struct Sheet {
    SDL_Surface* surface = nullptr;
    explicit Sheet(const fxtest::Picture& picture)
    {
        surface = SDL_CreateRGBSurface(SDL_SWSURFACE, picture.w, picture.h, 32, 0xFF0000, 0x00FF00, 0x0000FF, 0);
        if (surface == nullptr)
            return;
        for (int y = 0; y < picture.h; ++y)
            for (int x = 0; x < picture.w; ++x) {
                const fxtest::Rgb c = picture.at(x, y);
                static_cast<Uint32*>(surface->pixels)[y * surface->pitch / 4 + x] =
                    SDL_MapRGB(surface->format, c.r, c.g, c.b);
            }
    }
    ~Sheet() { SDL_FreeSurface(surface); }
    Sheet(const Sheet&) = delete;
    Sheet& operator=(const Sheet&) = delete;

    Uint32 colour(Uint8 r, Uint8 g, Uint8 b) const { return SDL_MapRGB(surface->format, r, g, b); }

    fxtest::Picture picture() const
    {
        return fxtest::picture(surface->w, surface->h, [this](int x, int y) {
            fxtest::Rgb c{};
            SDL_GetRGB(static_cast<const Uint32*>(surface->pixels)[y * surface->pitch / 4 + x], surface->format, &c.r,
                       &c.g, &c.b);
            return c;
        });
    }
};

// Text with a black shadow one pixel down and to the right, at 1 x or in
// cells of the given size.
void shadowed_text(Sheet& sheet, const BitmapFont* font, int x, int y, int cell_w, int cell_h, Uint32 ink,
                   const char* text)
{
    const Uint32 black = sheet.colour(0, 0, 0);
    if (cell_w == 0) {
        draw_text(sheet.surface, font, x + 1, y + 1, black, text);
        draw_text(sheet.surface, font, x, y, ink, text);
    } else {
        draw_text_scaled(sheet.surface, font, x + 1, y + 1, cell_w, cell_h, black, text);
        draw_text_scaled(sheet.surface, font, x, y, cell_w, cell_h, ink, text);
    }
}

fxtest::Picture menu_icon(const fxtest::Picture& frame, const Program& program, const BitmapFont* font)
{
    const fxtest::Picture small = shrink(frame, 0, 0, frame.w, frame.h, kMenuShownW, kMenuShownH);
    fxtest::Picture icon = fxtest::picture(kMenuIcon, kMenuIcon, [&small](int x, int y) {
        return x < kMenuShownW && y < kMenuShownH ? small.at(x, y) : fxtest::Rgb{0, 0, 0};
    });
    Sheet sheet(icon);
    if (sheet.surface == nullptr)
        return {};
    const Uint32 white = sheet.colour(255, 255, 255);
    draw_text(sheet.surface, font, kMenuShownW - 2, 1, white, program.second);
    draw_text(sheet.surface, font, 0, kMenuShownH + 2, white, program.first);
    return sheet.picture();
}

fxtest::Picture launcher_icon(const fxtest::Picture& frame)
{
    const int h = std::max(1, frame.h * kLauncherIcon / frame.w);
    const fxtest::Picture small = shrink(frame, 0, 0, frame.w, frame.h, kLauncherIcon, h);
    const int top = (kLauncherIcon - h) / 2;
    return fxtest::picture(kLauncherIcon, kLauncherIcon, [&](int x, int y) {
        return y >= top && y < top + h ? small.at(x, y - top) : fxtest::Rgb{0, 0, 0};
    });
}

fxtest::Picture title(const fxtest::Picture& frame, const Program& program, const BitmapFont* font)
{
    // The band of the frame's middle that, shrunk to the title's width,
    // is the title's height.
    const int band = std::min(frame.h, kTitleH * frame.w / kTitleW);
    fxtest::Picture picture = shrink(frame, 0, (frame.h - band) / 2, frame.w, band, kTitleW, kTitleH);
    for (fxtest::Rgb& c : picture.pixels)
        c = fxtest::Rgb{static_cast<Uint8>(c.r * kTitleDim), static_cast<Uint8>(c.g * kTitleDim),
                        static_cast<Uint8>(c.b * kTitleDim)};
    Sheet sheet(picture);
    if (sheet.surface == nullptr)
        return {};
    shadowed_text(sheet, font, 6, 2, 2 * font->width, 2 * font->height, sheet.colour(255, 255, 255), program.name);
    shadowed_text(sheet, font, 10, 36, 0, 0, sheet.colour(255, 224, 128), program.about);
    return sheet.picture();
}

bool write(const std::string& path, const fxtest::Picture& picture)
{
    std::string error;
    if (picture.w > 0 && fxtest::write_png(path, picture, &error))
        return true;
    std::fprintf(stderr, "menuart: cannot write %s: %s\n", path.c_str(), error.c_str());
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: menuart OUT_DIR FONT.mxf   (in the folder with the pictures)\n");
        return 2;
    }
    const std::string out = argv[1];
    BitmapFont* font = font_load(argv[2]);
    if (font == nullptr)
        return fail(std::string("cannot load the font ") + argv[2]);
    bool ok = true;
    for (const Program& program : kPrograms) {
        EffectRun run;
        std::string failure;
        fxtest::Picture frame;
        if (effect_start(program.name, kSeed, "quenbrel.bmp", &run, &failure)) {
            for (int k = 0; k < program.frame; ++k)
                effect_step(&run);
            effect_frame(run, &frame);
        }
        effect_finish(&run);
        if (frame.w == 0) {
            ok = false;
            fail(failure);
            continue;
        }
        const std::string base = out + "/" + program.name;
        ok = write(base + ".png", menu_icon(frame, program, font)) && ok;
        ok = write(base + "-icon.png", launcher_icon(frame)) && ok;
        ok = write(base + "-title.png", title(frame, program, font)) && ok;
    }
    font_free(font);
    return ok ? 0 : 1;
}
