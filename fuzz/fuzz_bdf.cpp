// Any text as a BDF font for the font tool's reader: refused with a message,
// or a font of cells 0 and 1 with fill 0 that round-trips.
#include <cstdint>
#include <string>

#include "fuzz_fontio.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    MxfFont font;
    std::string error;
    const bool parsed = bdf_parse(text, "in.bdf", &font, &error);
    if (parsed) {
        fontio_check(font.fill == 0, "a BDF font with fill other than 0");
        for (std::int32_t cell : font.cells)
            fontio_check(cell == 0 || cell == 1, "a BDF cell other than 0 or 1");
    }
    check_parsed(parsed, font, error, "in.bdf");
    return 0;
}
