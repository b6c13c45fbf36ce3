// Any text as a glyph sheet for the font tool's reader: refused with a
// message, or a font that round-trips.
#include <cstdint>
#include <string>

#include "fuzz_fontio.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    MxfFont font;
    std::string error;
    check_parsed(sheet_parse(text, "in.sheet", &font, &error), font, error, "in.sheet");
    return 0;
}
