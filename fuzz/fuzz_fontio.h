// What every font the tool's parsers give must satisfy, whatever the input.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

#include "fontio.h"

inline void fontio_check(bool ok, const char* what, const std::string& detail = "")
{
    if (!ok) {
        std::fprintf(stderr, "fuzz: %s %s\n", what, detail.c_str());
        std::abort();
    }
}

inline bool same_font(const MxfFont& a, const MxfFont& b)
{
    return a.width == b.width && a.height == b.height && a.fill == b.fill && a.cells == b.cells;
}

// A parser's result: refused with a message that names the input, or a font
// that the loader would accept, holding exactly its cells, that goes through
// the .mxf bytes and the glyph sheet and back unchanged.
inline void check_parsed(bool parsed, const MxfFont& font, const std::string& error, const std::string& name)
{
    if (!parsed) {
        fontio_check(error.compare(0, name.size(), name) == 0, "a refusal without the input's name:", error);
        return;
    }
    fontio_check(mxf_size_ok(font.width, font.height), "a font the loader refuses");
    fontio_check(font.cells.size() == mxf_cell_count(font.width, font.height), "wrong number of cells");

    MxfFont again;
    std::string again_error;
    fontio_check(mxf_parse(mxf_bytes(font), "again.mxf", &again, nullptr, &again_error), "its .mxf bytes refused:",
                 again_error);
    fontio_check(same_font(font, again), "its .mxf bytes read back differently");

    MxfFont from_sheet;
    fontio_check(sheet_parse(sheet_text(font), "again.sheet", &from_sheet, &again_error), "its sheet refused:",
                 again_error);
    fontio_check(same_font(font, from_sheet), "its sheet reads back differently");
}
