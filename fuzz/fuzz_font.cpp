// Any bytes as a .mxf font file: font_load either refuses them with its
// message and gives null, or gives a font that matches the bytes, draws every
// glyph without fault and frees without a leak.
#include <SDL.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "font.h"
#include "text.h"

namespace {

constexpr char kRefusal[] = "Error invalid font file format!\n";

void check(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "fuzz_font: %s\n", what);
        std::abort();
    }
}

// Item i of the file as the loader reads it: 0 when the file ends before it.
Sint32 item(const uint8_t* data, size_t size, size_t offset, Sint32 missing)
{
    // Even one byte short counts as missing: offset 16 in an 18-byte file gives the caller's
    // substitute, which is 0 for header fields and the fill value for cells.
    if (offset + 4 > size)
        return missing;
    return static_cast<Sint32>(static_cast<Uint32>(data[offset]) | static_cast<Uint32>(data[offset + 1]) << 8
                               | static_cast<Uint32>(data[offset + 2]) << 16
                               | static_cast<Uint32>(data[offset + 3]) << 24);
}

int memory_file(const char* name)
{
    const int fd = memfd_create(name, 0);
    check(fd >= 0, "memfd_create");
    return fd;
}

// Every code from 1 to 255 and a line break.
std::string all_codes()
{
    std::string text;
    // Code 10 in this range is the line break; 0 is left out because it would end the C string
    // handed to the drawing calls.
    for (int c = 1; c < 256; ++c)
        text.push_back(static_cast<char>(c));
    return text;
}

SDL_Surface* surface(int w, int h, int bpp)
{
    SDL_Surface* s = SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, bpp, 0, 0, 0, 0);
    check(s != nullptr, "SDL_CreateRGBSurface");
    return s;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The statics are made on the first input and reused by later ones, so each run must reset
    // both files.
    static const int file = memory_file("font.mxf");
    static const int messages = memory_file("stderr");
    // Gives the memory file a name that font_load can open.
    static const std::string path = "/proc/self/fd/" + std::to_string(file);
    static const std::string text = all_codes();
    static SDL_Surface* const targets[] = {surface(64, 48, 16), surface(37, 300, 8), surface(300, 21, 32)};

    // Without the truncation, a shorter input would keep the tail of a longer one before it.
    check(ftruncate(file, 0) == 0, "ftruncate");
    check(pwrite(file, data, size, 0) == static_cast<ssize_t>(size), "pwrite");
    // Descriptor 2 becomes a duplicate of this one and shares its offset. Without the seek, a
    // second 32-byte refusal would land at offset 32, behind a gap of zeros.
    check(ftruncate(messages, 0) == 0 && lseek(messages, 0, SEEK_SET) == 0, "ftruncate");

    // The refusal message goes to a memory file instead of the fuzzer's log.
    std::fflush(stderr);
    const int saved = dup(2);
    dup2(messages, 2);
    BitmapFont* font = font_load(path.c_str());
    // Flushed before descriptor 2 is put back, so that buffered text still reaches the memory
    // file.
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
    char said[64] = {};
    // The buffer is larger than the refusal, so extra output shows up as a wrong size.
    const ssize_t said_size = pread(messages, said, sizeof said, 0);

    const Sint32 magic = item(data, size, 0, 0);
    const Sint32 width = item(data, size, 4, 0);
    const Sint32 height = item(data, size, 8, 0);
    const Sint32 fill = item(data, size, 12, 0);
    // The cast turns a negative width into a huge one (-1 becomes 4294967295), so it is refused
    // too.
    const bool refused = magic != kFontMagic || static_cast<Uint32>(width) > kFontMaxSize || height > kFontMaxSize;
    if (refused) {
        check(font == nullptr, "a refused file gave a font");
        check(said_size == sizeof kRefusal - 1 && std::memcmp(said, kRefusal, sizeof kRefusal - 1) == 0,
              "a refused file without the message");
        return 0;
    }
    check(font != nullptr, "a valid file gave no font");
    check(said_size == 0, "a valid file printed something");
    check(font->width == width && font->height == height && font->transparent == 0, "header fields");
    for (int n = 0; n < kFontGlyphs; ++n)
        for (int i = 0; i < width; ++i)
            for (int j = 0; j < height; ++j) {
                // Cells are stored glyph by glyph, then column by column, top row first. With
                // width 8 and height 10, glyph 1, column 2, row 3 is cell (1 * 8 + 2) * 10 + 3 =
                // 103, at byte 16 + 412 = 428.
                const size_t cell = (static_cast<size_t>(n) * width + i) * height + j;
                check(font->glyphs[n][i][j] == item(data, size, 16 + 4 * cell, fill), "cell differs from the file");
            }

    // No pixels are compared here; a bad access has to show itself as a crash or a sanitizer
    // report.
    for (SDL_Surface* target : targets) {
        SDL_FillRect(target, nullptr, 0);
        draw_text(target, font, 1, 1, 0xFFFFFFFF, text.c_str());
        // Starts two pixels short of the bottom right corner, so larger glyphs run over both
        // edges.
        draw_text(target, font, target->w - 2, target->h - 2, 0x1234, "A\nB");
        draw_text_scaled(target, font, -3, 2, 5, 7, 0xFFFFFFFF, text.c_str());
        draw_text_scaled(target, font, 0, 0, 300, 1, 0x5A5A, "W");
    }
    font_free(font);
    return 0;
}
