#include "fontio.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <limits>

namespace {

std::string at_line(const std::string& name, int line, const std::string& what)
{
    return name + ":" + std::to_string(line) + ": " + what;
}

// The input split into lines (without line feeds or a carriage return before
// them), numbered from 1.
std::vector<std::string> split_lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

std::vector<std::string> split_words(const std::string& line)
{
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
            ++i;
        std::size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t')
            ++i;
        if (i > start)
            words.push_back(line.substr(start, i - start));
    }
    return words;
}

// A whole word as a decimal number within [low, high].
bool parse_number(const std::string& word, long long low, long long high, long long* out)
{
    if (word.empty() || word.size() > 20)
        return false;
    std::size_t i = word[0] == '-' || word[0] == '+' ? 1 : 0;
    if (i == word.size())
        return false;
    for (std::size_t k = i; k < word.size(); ++k)
        if (word[k] < '0' || word[k] > '9')
            return false;
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(word.c_str(), &end, 10);
    if (errno != 0 || *end != 0 || v < low || v > high)
        return false;
    *out = v;
    return true;
}

bool is_blank_or_comment(const std::string& line, char comment)
{
    for (char c : line) {
        if (c == ' ' || c == '\t')
            continue;
        return c == comment;
    }
    return true;
}

std::string size_error(std::int32_t width, std::int32_t height)
{
    if (static_cast<std::uint32_t>(width) > kFontMaxSize)
        return "glyph width " + std::to_string(width) + " is outside 0 to " + std::to_string(kFontMaxSize);
    return "glyph height " + std::to_string(height) + " is over " + std::to_string(kFontMaxSize);
}

std::int32_t item_at(const std::string& bytes, std::size_t offset)
{
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[offset + i])) << (8 * i);
    return static_cast<std::int32_t>(v);
}

void put_item(std::string* bytes, std::int32_t value)
{
    const std::uint32_t v = static_cast<std::uint32_t>(value);
    for (int i = 0; i < 4; ++i)
        bytes->push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

} // namespace

bool mxf_size_ok(std::int32_t width, std::int32_t height)
{
    return static_cast<std::uint32_t>(width) <= kFontMaxSize && height <= kFontMaxSize;
}

std::size_t mxf_cell_count(std::int32_t width, std::int32_t height)
{
    if (width <= 0 || height <= 0)
        return 0;
    return static_cast<std::size_t>(kFontGlyphs) * static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
}

std::size_t mxf_cell_index(const MxfFont& font, int glyph, int column, int row)
{
    return (static_cast<std::size_t>(glyph) * static_cast<std::size_t>(font.width) + static_cast<std::size_t>(column))
               * static_cast<std::size_t>(font.height)
           + static_cast<std::size_t>(row);
}

MxfFont mxf_blank(std::int32_t width, std::int32_t height, std::int32_t fill)
{
    MxfFont font;
    font.width = width;
    font.height = height;
    font.fill = fill;
    font.cells.assign(mxf_cell_count(width, height), fill);
    return font;
}

bool mxf_parse(const std::string& bytes, const std::string& name, MxfFont* font, MxfExtent* extent,
               std::string* error)
{
    std::int32_t header[4] = {0, 0, 0, 0};
    const std::size_t items = bytes.size() / 4;
    for (std::size_t i = 0; i < 4 && i < items; ++i)
        header[i] = item_at(bytes, 4 * i);
    if (header[0] != kFontMagic) {
        *error = name + ": not an .mxf font (the file does not start with the magic "
                 + std::to_string(kFontMagic) + ")";
        return false;
    }
    if (!mxf_size_ok(header[1], header[2])) {
        *error = name + ": " + size_error(header[1], header[2]);
        return false;
    }
    MxfFont result = mxf_blank(header[1], header[2], header[3]);
    const std::size_t available = items > 4 ? items - 4 : 0;
    const std::size_t read = available < result.cells.size() ? available : result.cells.size();
    for (std::size_t k = 0; k < read; ++k)
        result.cells[k] = item_at(bytes, 16 + 4 * k);
    if (extent != nullptr) {
        extent->header_complete = items >= 4;
        extent->cells_in_file = read;
        const std::size_t used = 16 + 4 * read;
        extent->trailing_bytes = extent->header_complete && bytes.size() > used ? bytes.size() - used : 0;
    }
    *font = std::move(result);
    return true;
}

std::string mxf_bytes(const MxfFont& font)
{
    std::string bytes;
    bytes.reserve(16 + 4 * font.cells.size());
    put_item(&bytes, kFontMagic);
    put_item(&bytes, font.width);
    put_item(&bytes, font.height);
    put_item(&bytes, font.fill);
    for (std::int32_t cell : font.cells)
        put_item(&bytes, cell);
    return bytes;
}

bool sheet_parse(const std::string& text, const std::string& name, MxfFont* font, std::string* error)
{
    const std::vector<std::string> lines = split_lines(text);
    std::size_t next = 0;
    int line_no = 0;
    // The next line that is neither blank nor a comment; false at the end.
    auto next_line = [&](std::vector<std::string>* words, std::string* raw) {
        while (next < lines.size()) {
            const std::string& line = lines[next++];
            line_no = static_cast<int>(next);
            if (is_blank_or_comment(line, ';'))
                continue;
            *words = split_words(line);
            if (raw != nullptr)
                *raw = line;
            return true;
        }
        line_no = static_cast<int>(lines.size()) + 1;
        return false;
    };
    auto fail = [&](const std::string& what) {
        *error = at_line(name, line_no, what);
        return false;
    };

    std::vector<std::string> words;
    if (!next_line(&words, nullptr) || words.size() != 1 || words[0] != "mxf-sheet")
        return fail("expected the line 'mxf-sheet' first");
    long long header[3] = {0, 0, 0};
    const char* const keys[3] = {"width", "height", "fill"};
    for (int h = 0; h < 3; ++h) {
        if (!next_line(&words, nullptr) || words.size() != 2 || words[0] != keys[h])
            return fail(std::string("expected '") + keys[h] + " <number>'");
        if (!parse_number(words[1], std::numeric_limits<std::int32_t>::min(),
                          std::numeric_limits<std::int32_t>::max(), &header[h]))
            return fail("'" + words[1] + "' is not a 32-bit number");
        if (h < 2 && !mxf_size_ok(h == 0 ? static_cast<std::int32_t>(header[0]) : 0,
                                  static_cast<std::int32_t>(header[1])))
            return fail(size_error(static_cast<std::int32_t>(header[0]), static_cast<std::int32_t>(header[1])));
    }
    const std::int32_t width = static_cast<std::int32_t>(header[0]);
    const std::int32_t height = static_cast<std::int32_t>(header[1]);
    MxfFont result = mxf_blank(width, height, static_cast<std::int32_t>(header[2]));
    const int rows = width > 0 && height > 0 ? height : 0;

    std::vector<int> defined_at(kFontGlyphs, 0);
    std::string raw;
    while (next_line(&words, &raw)) {
        long long code = 0;
        if (words[0] != "glyph")
            return fail("expected 'glyph <code>', found '" + raw + "'");
        if (words.size() < 2 || !parse_number(words[1], 0, kFontGlyphs - 1, &code))
            return fail("a glyph code must be a number from 0 to 127");
        if (defined_at[code] != 0)
            return fail("glyph " + std::to_string(code) + " was already given at line "
                        + std::to_string(defined_at[code]));
        defined_at[code] = line_no;
        const int glyph = static_cast<int>(code);
        for (int row = 0; row < rows; ++row) {
            if (!next_line(&words, &raw))
                return fail("glyph " + std::to_string(code) + " ends after " + std::to_string(row) + " of "
                            + std::to_string(rows) + " rows");
            const bool picture = words.size() == 1 && words[0].find_first_not_of(".#") == std::string::npos;
            if (picture) {
                if (words[0].size() != static_cast<std::size_t>(width))
                    return fail("row of " + std::to_string(words[0].size()) + " cells in a font "
                                + std::to_string(width) + " cells wide");
                for (int column = 0; column < width; ++column)
                    result.cells[mxf_cell_index(result, glyph, column, row)] = words[0][column] == '#' ? 1 : 0;
                continue;
            }
            if (words.size() != static_cast<std::size_t>(width))
                return fail("expected a row of " + std::to_string(width) + " cells of '#' and '.', or "
                            + std::to_string(width) + " numbers; found '" + raw + "'");
            for (int column = 0; column < width; ++column) {
                long long v = 0;
                if (!parse_number(words[column], std::numeric_limits<std::int32_t>::min(),
                                  std::numeric_limits<std::int32_t>::max(), &v))
                    return fail("'" + words[column] + "' is not a 32-bit number");
                result.cells[mxf_cell_index(result, glyph, column, row)] = static_cast<std::int32_t>(v);
            }
        }
    }
    *font = std::move(result);
    return true;
}

std::string sheet_text(const MxfFont& font)
{
    std::string out =
        "; .mxf font sheet: per glyph, rows top to bottom, '#' ink (1), '.' blank (0),\n"
        "; or rows of numbers for other values; unlisted glyphs hold the fill value.\n"
        "mxf-sheet\n";
    out += "width " + std::to_string(font.width) + "\n";
    out += "height " + std::to_string(font.height) + "\n";
    out += "fill " + std::to_string(font.fill) + "\n";
    if (font.cells.empty())
        return out;
    for (int glyph = 0; glyph < kFontGlyphs; ++glyph) {
        const std::size_t first = mxf_cell_index(font, glyph, 0, 0);
        const std::size_t count = static_cast<std::size_t>(font.width) * static_cast<std::size_t>(font.height);
        bool all_fill = true;
        for (std::size_t k = first; k < first + count && all_fill; ++k)
            all_fill = font.cells[k] == font.fill;
        if (all_fill)
            continue;
        out += "\nglyph " + std::to_string(glyph);
        if (glyph > 32 && glyph < 127)
            out += std::string(" ") + static_cast<char>(glyph);
        out += "\n";
        for (int row = 0; row < font.height; ++row) {
            bool picture = true;
            for (int column = 0; column < font.width && picture; ++column) {
                const std::int32_t v = font.cells[mxf_cell_index(font, glyph, column, row)];
                picture = v == 0 || v == 1;
            }
            for (int column = 0; column < font.width; ++column) {
                const std::int32_t v = font.cells[mxf_cell_index(font, glyph, column, row)];
                if (picture) {
                    out += v == 1 ? '#' : '.';
                } else {
                    if (column > 0)
                        out += ' ';
                    out += std::to_string(v);
                }
            }
            out += "\n";
        }
    }
    return out;
}

namespace {

// A glyph of a BDF font with a code from 0 to 127, as the file gives it.
struct BdfGlyph {
    int code = 0;
    int line = 0;  // its STARTCHAR line
    std::string name;
    long long advance = 0;          // DWIDTH (read for the spaced placement only)
    long long bbx[4] = {0, 0, 0, 0};  // width, height, x offset, y offset
    std::vector<std::string> rows;  // bbx height rows of hexadecimal digits

    // Pixel (c, r) of the bitmap, r counted down from its top row, is ink.
    bool ink(long long c, long long r) const
    {
        const char digit = rows[static_cast<std::size_t>(r)][static_cast<std::size_t>(c / 4)];
        const int nibble = digit <= '9' ? digit - '0' : (digit | 0x20) - 'a' + 10;
        return (nibble >> (3 - c % 4) & 1) != 0;
    }
    // Its x, to the right of the origin, and y, up from the baseline.
    long long x(long long c) const { return bbx[2] + c; }
    long long y(long long r) const { return bbx[3] + (bbx[1] - 1 - r); }
};

struct BdfFont {
    long long box[4] = {0, 0, 0, 0};  // FONTBOUNDINGBOX: width, height, x offset, y offset
    long long ascent = 0, descent = 0;
    bool have_line_height = false;  // FONT_ASCENT and FONT_DESCENT both given
    std::vector<BdfGlyph> glyphs;   // codes 0 to 127, in file order
};

// Reads the BDF syntax; glyphs of other codes are checked and dropped. The
// box placement refuses a bounding box over 250 cells; the spaced one needs
// every glyph's advance (DWIDTH, else the font's, else the glyph's BBX width
// and x offset).
bool bdf_read(const std::string& text, const std::string& name, BdfPlacement placement, BdfFont* font,
              std::string* error)
{
    const std::vector<std::string> lines = split_lines(text);
    int line_no = 0;
    auto fail = [&](const std::string& what) {
        *error = at_line(name, line_no, what);
        return false;
    };
    auto numbers = [&](const std::vector<std::string>& words, std::size_t count, long long* out) {
        if (words.size() < count + 1)
            return fail(words[0] + " needs " + std::to_string(count) + " numbers");
        for (std::size_t i = 0; i < count; ++i)
            if (!parse_number(words[i + 1], -1000000, 1000000, &out[i]))
                return fail(words[0] + ": '" + words[i + 1] + "' is not a number");
        return true;
    };
    const bool advances = placement == BdfPlacement::spaced;

    bool started = false;
    bool have_box = false;
    bool in_properties = false;
    bool ended = false;
    bool have_ascent = false, have_descent = false;
    long long font_advance = 0;
    bool have_font_advance = false;
    BdfFont result;
    std::vector<int> defined_at(kFontGlyphs, 0);

    // The glyph being read.
    bool in_char = false;
    BdfGlyph glyph;
    long long encoding = -1;
    bool have_advance = false;
    bool have_bbx = false;
    bool have_bitmap = false;

    for (std::size_t index = 0; index < lines.size() && !ended; ++index) {
        line_no = static_cast<int>(index) + 1;
        const std::vector<std::string> words = split_words(lines[index]);
        if (words.empty())
            continue;
        const std::string& key = words[0];
        if (key == "COMMENT")
            continue;
        if (!started) {
            if (key != "STARTFONT")
                return fail("not a BDF font: expected STARTFONT, found '" + key + "'");
            started = true;
            continue;
        }
        if (in_properties) {
            // Only the line height is of use; a value that is not a number
            // is left out like every other property.
            if (key == "ENDPROPERTIES")
                in_properties = false;
            else if (key == "FONT_ASCENT" && words.size() == 2)
                have_ascent = parse_number(words[1], -1000000, 1000000, &result.ascent);
            else if (key == "FONT_DESCENT" && words.size() == 2)
                have_descent = parse_number(words[1], -1000000, 1000000, &result.descent);
            continue;
        }
        if (!in_char) {
            if (key == "STARTPROPERTIES") {
                in_properties = true;
            } else if (key == "FONTBOUNDINGBOX") {
                if (!numbers(words, 4, result.box))
                    return false;
                if (result.box[0] < 0 || result.box[1] < 0)
                    return fail("FONTBOUNDINGBOX has a negative size");
                if (placement == BdfPlacement::box && (result.box[0] > kFontMaxSize || result.box[1] > kFontMaxSize))
                    return fail("FONTBOUNDINGBOX " + std::to_string(result.box[0]) + " x "
                                + std::to_string(result.box[1]) + " makes glyphs over " + std::to_string(kFontMaxSize) + " cells wide or high");
                have_box = true;
                // As each glyph used to be placed at once in the box then in
                // effect, a later box starts the glyphs afresh.
                result.glyphs.clear();
            } else if (key == "DWIDTH" && advances) {
                if (!numbers(words, 1, &font_advance))
                    return false;
                have_font_advance = true;
            } else if (key == "STARTCHAR") {
                if (!have_box)
                    return fail("STARTCHAR before FONTBOUNDINGBOX");
                in_char = true;
                glyph = BdfGlyph{};
                glyph.line = line_no;
                glyph.name = words.size() > 1 ? words[1] : "";
                encoding = -1;
                have_advance = false;
                have_bbx = false;
                have_bitmap = false;
            } else if (key == "ENDFONT") {
                ended = true;
            } else if (key == "ENCODING" || key == "BBX" || key == "BITMAP" || key == "ENDCHAR") {
                return fail(key + " outside STARTCHAR ... ENDCHAR");
            }
            // Every other keyword (FONT, SIZE, CHARS, METRICSSET, ...) has no
            // bearing on the cells.
            continue;
        }
        if (key == "ENCODING") {
            if (!numbers(words, 1, &encoding))
                return false;
        } else if (key == "DWIDTH" && advances) {
            if (!numbers(words, 1, &glyph.advance))
                return false;
            have_advance = true;
        } else if (key == "BBX") {
            // The bitmap rows already read were checked against the BBX in
            // effect then; a later one would have them read past their end.
            if (have_bitmap)
                return fail("BBX after BITMAP in glyph '" + glyph.name + "'");
            if (!numbers(words, 4, glyph.bbx))
                return false;
            if (glyph.bbx[0] < 0 || glyph.bbx[1] < 0)
                return fail("BBX has a negative size");
            if (glyph.bbx[0] > kFontMaxSize || glyph.bbx[1] > kFontMaxSize)
                return fail("glyph '" + glyph.name + "' is " + std::to_string(glyph.bbx[0]) + " x "
                            + std::to_string(glyph.bbx[1]) + ", over " + std::to_string(kFontMaxSize) + " cells wide or high");
            have_bbx = true;
        } else if (key == "BITMAP") {
            if (!have_bbx)
                return fail("BITMAP before BBX in glyph '" + glyph.name + "'");
            const std::size_t digits = 2 * static_cast<std::size_t>((glyph.bbx[0] + 7) / 8);
            for (long long r = 0; r < glyph.bbx[1]; ++r) {
                ++index;
                line_no = static_cast<int>(index) + 1;
                if (index >= lines.size())
                    return fail("glyph '" + glyph.name + "' ends after " + std::to_string(r) + " of "
                                + std::to_string(glyph.bbx[1]) + " bitmap rows");
                std::string row = lines[index];
                while (!row.empty() && (row.back() == ' ' || row.back() == '\t'))
                    row.pop_back();
                const std::size_t lead = row.find_first_not_of(" \t");
                row = lead == std::string::npos ? "" : row.substr(lead);
                if (row.size() < digits || row.size() % 2 != 0
                    || row.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
                    return fail("bitmap row '" + row + "' of glyph '" + glyph.name + "' is not "
                                + std::to_string(digits) + " or more hexadecimal digits");
                glyph.rows.push_back(row);
            }
            have_bitmap = true;
        } else if (key == "ENDCHAR") {
            if (!have_bitmap)
                return fail("glyph '" + glyph.name + "' has no BBX and BITMAP");
            in_char = false;
            if (encoding < 0 || encoding >= kFontGlyphs)
                continue;
            glyph.code = static_cast<int>(encoding);
            if (defined_at[glyph.code] != 0)
                return fail("code " + std::to_string(glyph.code) + " was already given by the glyph at line "
                            + std::to_string(defined_at[glyph.code]));
            defined_at[glyph.code] = glyph.line;
            if (!have_advance)
                glyph.advance = have_font_advance ? font_advance : glyph.bbx[2] + glyph.bbx[0];
            result.glyphs.push_back(std::move(glyph));
        }
        // Other glyph keywords (SWIDTH, ...) do not affect the cells.
    }
    line_no = static_cast<int>(lines.size()) + 1;
    if (!started)
        return fail("not a BDF font: no STARTFONT line");
    if (in_char) {
        line_no = glyph.line;
        return fail("glyph '" + glyph.name + "' has no ENDCHAR");
    }
    if (!ended)
        return fail("the font ends without ENDFONT");
    if (!have_box)
        return fail("the font has no FONTBOUNDINGBOX");
    result.have_line_height = have_ascent && have_descent;
    *font = std::move(result);
    return true;
}

// Every glyph in one cell of the font's bounding box, on the common baseline.
bool place_in_box(const BdfFont& bdf, const std::string& name, MxfFont* font, std::string* error)
{
    const long long* box = bdf.box;
    MxfFont result = mxf_blank(static_cast<std::int32_t>(box[0]), static_cast<std::int32_t>(box[1]), 0);
    for (const BdfGlyph& glyph : bdf.glyphs) {
        for (long long r = 0; r < glyph.bbx[1]; ++r) {
            for (long long c = 0; c < glyph.bbx[0]; ++c) {
                if (!glyph.ink(c, r))
                    continue;
                const long long column = glyph.x(c) - box[2];
                const long long row = (box[3] + box[1] - 1) - glyph.y(r);
                if (column < 0 || column >= box[0] || row < 0 || row >= box[1]) {
                    *error = at_line(name, glyph.line, "glyph '" + glyph.name + "' has ink outside the FONTBOUNDINGBOX");
                    return false;
                }
                result.cells[mxf_cell_index(result, glyph.code, static_cast<int>(column), static_cast<int>(row))] = 1;
            }
        }
    }
    *font = std::move(result);
    return true;
}

// The glyphs placed for draw_text, whose pen moves by a glyph's last ink
// column, so that the next glyph's column 0 lands on that column.
//
// Horizontally: the blank columns between two glyphs' ink are the second
// glyph's first ink column - 1, whatever the first glyph is. In the font they
// are the first glyph's right bearing (advance - 1 - its last ink x) plus the
// second's left bearing (its first ink x). Every glyph therefore starts its
// ink at column R + 1 + its left bearing, at least 2, where R is the median
// right bearing of the printable glyphs (33 to 126; all inked glyphs when
// there are none): a pair comes out as in the font whenever the first glyph
// has the median right bearing, and always with at least one blank column.
// Then a glyph's last ink column is its advance + R - its right bearing, so
// a space (which moves the pen by the last ink column before it) is as wide
// as the font's space after every glyph of the median right bearing and the
// space's advance.
//
// Vertically: lines lie the largest ink row index apart, so the rows above
// the highest ink are the blank rows between lines + 1. The baseline is
// common to all glyphs; the highest ink of the font lies at row T =
// FONT_ASCENT + FONT_DESCENT (else the bounding box height) - ink rows + 1,
// at least 2, so lines through the lowest ink lie as far apart as in the
// font, and never touch.
bool place_spaced(const BdfFont& bdf, const std::string& name, MxfFont* font, std::string* error)
{
    struct Extent {
        long long left, right, top, bottom;  // ink x and y extremes
    };
    std::vector<Extent> extents(bdf.glyphs.size(), Extent{0, -1, 0, 0});
    std::vector<long long> bearings, printable_bearings;
    bool any_ink = false;
    long long top = 0, bottom = 0;
    for (std::size_t g = 0; g < bdf.glyphs.size(); ++g) {
        const BdfGlyph& glyph = bdf.glyphs[g];
        Extent& e = extents[g];
        bool inked = false;
        for (long long r = 0; r < glyph.bbx[1]; ++r)
            for (long long c = 0; c < glyph.bbx[0]; ++c) {
                if (!glyph.ink(c, r))
                    continue;
                const long long x = glyph.x(c), y = glyph.y(r);
                e = inked ? Extent{std::min(e.left, x), std::max(e.right, x), std::max(e.top, y), std::min(e.bottom, y)}
                          : Extent{x, x, y, y};
                inked = true;
            }
        if (!inked)
            continue;
        top = any_ink ? std::max(top, e.top) : e.top;
        bottom = any_ink ? std::min(bottom, e.bottom) : e.bottom;
        any_ink = true;
        const long long bearing = glyph.advance - 1 - e.right;
        bearings.push_back(bearing);
        if (glyph.code > 32 && glyph.code < 127)
            printable_bearings.push_back(bearing);
    }
    if (!any_ink) {
        *error = name + ": no glyph with a code from 0 to 127 has ink; there is nothing to draw";
        return false;
    }
    std::vector<long long>& sample = printable_bearings.empty() ? bearings : printable_bearings;
    std::nth_element(sample.begin(), sample.begin() + static_cast<long>((sample.size() - 1) / 2), sample.end());
    const long long right_bearing = sample[(sample.size() - 1) / 2];

    const long long ink_rows = top - bottom + 1;
    const long long line_height = bdf.have_line_height ? bdf.ascent + bdf.descent : bdf.box[1];
    const long long top_row = std::max(2LL, std::min(line_height - ink_rows + 1, kFontMaxSize - ink_rows));

    // Where each glyph's origin goes: its ink starts at column left + shift.
    std::vector<long long> shifts(bdf.glyphs.size(), 0);
    long long width = 0;
    for (std::size_t g = 0; g < bdf.glyphs.size(); ++g) {
        const Extent& e = extents[g];
        if (e.right < e.left)
            continue;
        shifts[g] = std::max(2LL, right_bearing + 1 + e.left) - e.left;
        width = std::max(width, e.right + shifts[g] + 1);
    }
    const long long height = top_row + ink_rows;
    if (width > kFontMaxSize || height > kFontMaxSize) {
        *error = name + ": spaced for draw_text the glyphs need cells of " + std::to_string(width) + " x "
                 + std::to_string(height) + ", over " + std::to_string(kFontMaxSize)
                 + " (--placement=box keeps the bounding box)";
        return false;
    }
    MxfFont result = mxf_blank(static_cast<std::int32_t>(width), static_cast<std::int32_t>(height), 0);
    for (std::size_t g = 0; g < bdf.glyphs.size(); ++g) {
        const BdfGlyph& glyph = bdf.glyphs[g];
        for (long long r = 0; r < glyph.bbx[1]; ++r)
            for (long long c = 0; c < glyph.bbx[0]; ++c)
                if (glyph.ink(c, r))
                    result.cells[mxf_cell_index(result, glyph.code, static_cast<int>(glyph.x(c) + shifts[g]),
                                                static_cast<int>(top_row + top - glyph.y(r)))] = 1;
    }
    *font = std::move(result);
    return true;
}

} // namespace

bool bdf_parse(const std::string& text, const std::string& name, BdfPlacement placement, MxfFont* font,
               std::string* error)
{
    BdfFont bdf;
    if (!bdf_read(text, name, placement, &bdf, error))
        return false;
    return placement == BdfPlacement::box ? place_in_box(bdf, name, font, error)
                                          : place_spaced(bdf, name, font, error);
}

bool read_whole_file(const std::string& path, std::string* bytes, std::string* error)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        *error = path + ": cannot open: " + std::strerror(errno);
        return false;
    }
    std::string data;
    char buffer[65536];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        data.append(buffer, got);
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) {
        *error = path + ": cannot read";
        return false;
    }
    *bytes = std::move(data);
    return true;
}

bool write_file_replacing(const std::string& path, const std::string& bytes, std::string* error)
{
    std::string temp = path + ".tmpXXXXXX";
    const int fd = mkstemp(temp.data());
    if (fd < 0) {
        *error = path + ": cannot write: " + std::strerror(errno);
        return false;
    }
    std::size_t done = 0;
    bool ok = true;
    while (done < bytes.size() && ok) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        if (ok)
            done += static_cast<std::size_t>(n);
    }
    const mode_t mask = umask(0);
    umask(mask);
    ok = ok && fchmod(fd, 0666 & ~mask) == 0;
    ok = close(fd) == 0 && ok;
    ok = ok && std::rename(temp.c_str(), path.c_str()) == 0;
    if (!ok) {
        *error = path + ": cannot write: " + std::strerror(errno);
        unlink(temp.c_str());
        return false;
    }
    return true;
}
