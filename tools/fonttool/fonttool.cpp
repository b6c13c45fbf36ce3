// fonttool: makes and inspects .mxf bitmap fonts.
//
//   fonttool bdf2mxf   FONT.bdf   OUT.mxf [--placement=spaced|box]
//   fonttool sheet2mxf FONT.sheet OUT.mxf
//   fonttool mxf2sheet FONT.mxf   OUT.sheet
//   fonttool dump      FONT.mxf
//   fonttool render    FONT.mxf   OUT.bmp TEXT [--size WxH] [--cell WxH] [--at X,Y]
//
// Outputs are written to a temporary file in the same folder and renamed into
// place, so a failed run leaves no half-written file.
#include "fontio.h"

#include "font.h"
#include "text.h"

#include <SDL.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

const char kUsage[] =
    "usage:\n"
    "  fonttool bdf2mxf   FONT.bdf   OUT.mxf [--placement=spaced|box]\n"
    "                     convert a BDF font (codes 0 to 127): spaced (the default) places\n"
    "                     the glyphs for draw_text with the font's own spacing, box keeps\n"
    "                     each glyph where it lies in the font's bounding box\n"
    "  fonttool sheet2mxf FONT.sheet OUT.mxf     convert a glyph sheet\n"
    "  fonttool mxf2sheet FONT.mxf   OUT.sheet   write a font as a glyph sheet\n"
    "  fonttool dump      FONT.mxf               print every cell as the font loader reads it\n"
    "  fonttool render    FONT.mxf   OUT.bmp TEXT [--size WxH] [--cell WxH] [--at X,Y]\n"
    "                     draw TEXT ('\\n' breaks lines) on a WxH picture (default 320x240)\n"
    "                     at X,Y (default 1,1); --cell draws each glyph scaled to a WxH cell\n";

// Returns the exit status, so a command can end with return fail(...). Status 1 means the work
// itself failed, while usage gives 2 for a command line of the wrong shape.
int fail(const std::string& message)
{
    std::fprintf(stderr, "fonttool: %s\n", message.c_str());
    return 1;
}

int usage()
{
    std::fputs(kUsage, stderr);
    return 2;
}

using Parser = bool (*)(const std::string&, const std::string&, MxfFont*, std::string*);

// Reads in with parse, then writes out with make.
int convert(const std::string& in, const std::string& out, Parser parse, std::string (*make)(const MxfFont&))
{
    // The input is held in memory in full before the output is touched, so in and out may name the
    // same file.
    std::string text, error;
    MxfFont font;
    // The || order matters: parse runs only on text that was really read, and whichever step fails
    // has filled error.
    if (!read_whole_file(in, &text, &error) || !parse(text, in, &font, &error))
        return fail(error);
    if (!write_file_replacing(out, make(font), &error))
        return fail(error);
    return 0;
}

// Fixes the placement argument so that bdf_parse fits the Parser signature and convert can take it
// as a plain function pointer.
bool parse_spaced_bdf(const std::string& text, const std::string& name, MxfFont* font, std::string* error)
{
    return bdf_parse(text, name, BdfPlacement::spaced, font, error);
}

bool parse_box_bdf(const std::string& text, const std::string& name, MxfFont* font, std::string* error)
{
    return bdf_parse(text, name, BdfPlacement::box, font, error);
}

// bdf2mxf IN OUT, with --placement=spaced or --placement=box anywhere.
int bdf2mxf(const std::vector<std::string>& args)
{
    Parser parse = parse_spaced_bdf;
    std::vector<std::string> files;
    for (const std::string& arg : args) {
        // When the option is repeated, the last one wins. Any other argument counts as a file
        // name, so a misspelt placement beside two files makes three and ends in usage.
        if (arg == "--placement=spaced" || arg == "--placement=box")
            parse = arg == "--placement=box" ? parse_box_bdf : parse_spaced_bdf;
        else
            files.push_back(arg);
    }
    if (files.size() != 2)
        return usage();
    return convert(files[0], files[1], parse, mxf_bytes);
}

// Fits mxf_parse to the Parser signature and turns the extent into notes. A short or overlong file
// is still converted with status 0; the notes go to standard error.
bool parse_mxf(const std::string& bytes, const std::string& name, MxfFont* font, std::string* error)
{
    MxfExtent extent;
    if (!mxf_parse(bytes, name, font, &extent, error))
        return false;
    const std::size_t cells = font->cells.size();
    // These two notes exclude each other: a header that ends early leaves no bytes for cells, so a
    // count of missing cells would add nothing.
    if (!extent.header_complete)
        std::fprintf(stderr, "fonttool: note: %s: the header ends early; missing fields read as 0\n", name.c_str());
    else if (extent.cells_in_file < cells)
        std::fprintf(stderr, "fonttool: note: %s: holds %zu of %zu cells; the rest take the fill value\n",
                     name.c_str(), extent.cells_in_file, cells);
    if (extent.trailing_bytes > 0)
        std::fprintf(stderr, "fonttool: note: %s: %zu bytes after the last cell are left out\n", name.c_str(),
                     extent.trailing_bytes);
    return true;
}

// Loads a font with the programs' own loader.
BitmapFont* load_font(const std::string& path, std::string* error)
{
    // Opening the file first gives an errno reason for a missing or unreadable file, which the
    // null from font_load does not carry.
    std::FILE* probe = std::fopen(path.c_str(), "rb");
    if (probe == nullptr) {
        *error = path + ": cannot open: " + std::strerror(errno);
        return nullptr;
    }
    std::fclose(probe);
    BitmapFont* font = font_load(path.c_str());
    if (font == nullptr)
        *error = path + ": not a font the loader accepts";
    // On success the caller owns the font and must release it with font_free; on null, *error
    // holds the message.
    return font;
}

int dump(const std::string& path)
{
    std::string error;
    BitmapFont* font = load_font(path, &error);
    if (font == nullptr)
        return fail(error);
    font_dump(font);
    font_free(font);
    // Output may still sit in the stdio buffer, so a full disk may only show here; the flush
    // result therefore decides the exit status.
    return std::fflush(stdout) == 0 ? 0 : fail("cannot write standard output");
}

// Splits at the first separator and accepts two decimal numbers, each from low to high inclusive.
// "320x240" gives 320 and 240; "1x2x3" fails because the second part is "2x3". The outputs are set
// before the range check, so after false they may hold refused values.
bool parse_pair(const std::string& text, char separator, int low, int high, int* a, int* b)
{
    const std::size_t at = text.find(separator);
    if (at == std::string::npos)
        return false;
    const std::string first = text.substr(0, at);
    const std::string second = text.substr(at + 1);
    for (const std::string* part : {&first, &second}) {
        const std::size_t sign = !part->empty() && (*part)[0] == '-' ? 1 : 0;
        // These checks must come before std::stoi, which throws on text without digits or on
        // overflow. Seven characters limit the value to -999999 to 9999999, which fits an int, and
        // still admit -100000, the lowest --at coordinate. A lone "-", a "+" and blanks are
        // refused.
        if (part->size() == sign || part->size() > 7 || part->find_first_not_of("0123456789", sign) != std::string::npos)
            return false;
    }
    *a = std::stoi(first);
    *b = std::stoi(second);
    return *a >= low && *a <= high && *b >= low && *b <= high;
}

// "\n" in the text breaks lines and "\\" is one backslash.
std::string unescape(const std::string& text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A backslash before any other character, or at the very end, is kept as it is.
        if (text[i] == '\\' && i + 1 < text.size() && (text[i + 1] == 'n' || text[i + 1] == '\\')) {
            out += text[i + 1] == 'n' ? '\n' : '\\';
            // Skips the second character of the pair, so that in \\n the second backslash does not
            // start a new escape: the result is one backslash followed by the letter n.
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

int render(const std::vector<std::string>& args)
{
    if (args.size() < 3)
        return usage();
    const std::string& font_path = args[0];
    const std::string& out = args[1];
    const std::string text = unescape(args[2]);
    // A cell_w of 0 stands for no --cell option; parse_pair refuses sizes below 1, so a given
    // option can't be mistaken for it.
    int w = 320, h = 240, x = 1, y = 1, cell_w = 0, cell_h = 0;
    // Options come as name and value pairs after the three fixed arguments, hence the step of 2. A
    // repeated option overrides the earlier one.
    for (std::size_t i = 3; i < args.size(); i += 2) {
        if (i + 1 >= args.size())
            return usage();
        const std::string& option = args[i];
        const std::string& value = args[i + 1];
        bool ok = false;
        if (option == "--size")
            ok = parse_pair(value, 'x', 1, 8192, &w, &h);
        else if (option == "--cell")
            ok = parse_pair(value, 'x', 1, 1000, &cell_w, &cell_h);
        else if (option == "--at")
            ok = parse_pair(value, ',', -100000, 100000, &x, &y);
        else
            return usage();
        if (!ok)
            return fail("bad value '" + value + "' for " + option);
    }

    std::string error;
    BitmapFont* font = load_font(font_path, &error);
    if (font == nullptr)
        return fail(error);
    SDL_Surface* surface = SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, 24, 0xFF0000, 0x00FF00, 0x0000FF, 0);
    if (surface == nullptr) {
        // From here on, each way out has to release what has been acquired so far: first the font,
        // later the surface.
        font_free(font);
        return fail("cannot make a " + std::to_string(w) + " x " + std::to_string(h) + " picture");
    }
    SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 24, 28, 40));
    const Uint32 ink = SDL_MapRGB(surface->format, 240, 240, 240);
    if (cell_w > 0) {
        draw_text_scaled(surface, font, x, y, cell_w, cell_h, ink, text.c_str());
    } else if (draw_text(surface, font, x, y, ink, text.c_str()) == 1) {
        // Cut text is only a note: the picture is still saved and the status stays 0.
        std::fprintf(stderr, "fonttool: note: the text reached the bottom of the picture and was cut short\n");
    }
    font_free(font);

    // The temporary name extends out itself, so both lie in the same folder and the rename needs
    // no copy between file systems. mkstemp replaces the six X characters in place, which is why
    // it gets the string's own buffer.
    std::string temp = out + ".tmpXXXXXX";
    const int fd = mkstemp(temp.data());
    if (fd < 0) {
        SDL_FreeSurface(surface);
        return fail(out + ": cannot write: " + std::strerror(errno));
    }
    // umask can only be read by setting it, so it is set to 0 and put back at once.
    const mode_t mask = umask(0);
    umask(mask);
    // mkstemp creates the file for its owner alone; this gives it the mode of an ordinarily
    // created file. With a umask of 022, 0666 becomes 0644.
    fchmod(fd, 0666 & ~mask);
    // SDL_SaveBMP opens the file by name, so the descriptor is no longer needed.
    close(fd);
    // The rename happens only after a successful save, so a failed save leaves an existing out as
    // it was.
    const bool saved = SDL_SaveBMP(surface, temp.c_str()) == 0 && std::rename(temp.c_str(), out.c_str()) == 0;
    SDL_FreeSurface(surface);
    if (!saved) {
        unlink(temp.c_str());
        return fail(out + ": cannot write");
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty())
        return usage();
    const std::string command = args[0];
    args.erase(args.begin());
    if (command == "bdf2mxf")
        return bdf2mxf(args);
    // A wrong argument count makes the condition false and falls through to usage at the end;
    // bdf2mxf and render count their own arguments because they take options.
    if (command == "sheet2mxf" && args.size() == 2)
        return convert(args[0], args[1], sheet_parse, mxf_bytes);
    if (command == "mxf2sheet" && args.size() == 2)
        return convert(args[0], args[1], parse_mxf, sheet_text);
    if (command == "dump" && args.size() == 1)
        return dump(args[0]);
    if (command == "render")
        return render(args);
    return usage();
}
