// fontpicture: one PNG of text drawn with draw_text in several .mxf fonts,
// each under a caption, for showing fonts side by side (docs/font-import.png).
//
//   fontpicture OUT.png CAPTION_FONT.mxf SCALE TEXT CAPTION FONT.mxf [CAPTION FONT.mxf]...
//
// TEXT and the captions take "\n" as a line break. The picture is 480 pixels
// wide before it is enlarged SCALE times (1 to 8, each pixel a block).
#include <SDL.h>
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "font.h"
#include "text.h"

namespace {

constexpr int kWidth = 480;
constexpr int kMaxHeight = 4000;
constexpr int kMargin = 4;

int fail(const std::string& message)
{
    std::fprintf(stderr, "fontpicture: %s\n", message.c_str());
    return 1;
}

std::string unescape(const std::string& text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'n') {
            out += '\n';
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

// The lowest row from y down that holds anything but the background, or y - 1.
int lowest_drawn_row(SDL_Surface* s, Uint32 background, int y)
{
    int lowest = y - 1;
    for (int row = y; row < s->h; ++row)
        for (int x = 0; x < s->w; ++x)
            if (static_cast<Uint32*>(s->pixels)[row * s->pitch / 4 + x] != background) {
                lowest = row;
                break;
            }
    return lowest;
}

// Draws text at (kMargin, y) and gives the row below its ink.
int draw_block(SDL_Surface* s, const BitmapFont* font, Uint32 background, Uint32 ink, int y, const std::string& text)
{
    draw_text(s, font, kMargin, y, ink, text.c_str());
    return lowest_drawn_row(s, background, y) + 1;
}

bool write_png(const std::string& path, SDL_Surface* s, int height, int scale)
{
    const int w = s->w * scale, h = height * scale;
    std::vector<png_byte> rgb(static_cast<std::size_t>(w) * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            Uint8 r, g, b;
            SDL_GetRGB(static_cast<Uint32*>(s->pixels)[(y / scale) * s->pitch / 4 + x / scale], s->format, &r, &g, &b);
            png_byte* p = &rgb[(static_cast<std::size_t>(y) * w + x) * 3];
            p[0] = r, p[1] = g, p[2] = b;
        }
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(w);
    image.height = static_cast<png_uint_32>(h);
    image.format = PNG_FORMAT_RGB;
    const bool ok = png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), w * 3, nullptr) != 0;
    png_image_free(&image);
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() < 6 || args.size() % 2 != 0) {
        std::fputs("usage: fontpicture OUT.png CAPTION_FONT.mxf SCALE TEXT CAPTION FONT.mxf [CAPTION FONT.mxf]...\n",
                   stderr);
        return 2;
    }
    const int scale = std::atoi(args[2].c_str());
    if (scale < 1 || scale > 8)
        return fail("SCALE must be 1 to 8");
    const std::string text = unescape(args[3]);

    std::vector<BitmapFont*> fonts;
    auto free_fonts = [&fonts] {
        for (BitmapFont* f : fonts)
            font_free(f);
    };
    for (std::size_t i = 1; i < args.size(); i += i == 1 ? 4 : 2) {
        BitmapFont* font = font_load(args[i].c_str());
        if (font == nullptr) {
            free_fonts();
            return fail(args[i] + ": not a font the loader takes");
        }
        fonts.push_back(font);
    }
    SDL_Surface* s = SDL_CreateRGBSurface(SDL_SWSURFACE, kWidth, kMaxHeight, 32, 0xFF0000, 0xFF00, 0xFF, 0);
    if (s == nullptr) {
        free_fonts();
        return fail("cannot make the picture");
    }
    const Uint32 background = SDL_MapRGB(s->format, 24, 28, 40);
    const Uint32 caption_ink = SDL_MapRGB(s->format, 140, 170, 210);
    const Uint32 text_ink = SDL_MapRGB(s->format, 240, 240, 240);
    SDL_FillRect(s, nullptr, background);
    int y = kMargin;
    for (std::size_t k = 1; k < fonts.size(); ++k) {
        y = draw_block(s, fonts[0], background, caption_ink, y, unescape(args[4 + 2 * (k - 1)])) + 2;
        y = draw_block(s, fonts[k], background, text_ink, y, text) + 8;
    }
    free_fonts();
    const bool ok = write_png(args[0], s, std::min(y, kMaxHeight), scale);
    SDL_FreeSurface(s);
    return ok ? 0 : fail(args[0] + ": cannot write");
}
