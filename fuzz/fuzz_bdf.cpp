// Any text as a BDF font for the font tool's reader, in both placements:
// refused with a message, or a font of cells 0 and 1 with fill 0 that
// round-trips; the spaced placement keeps columns 0 and 1 and rows 0 and 1
// blank.
#include <cstdint>
#include <string>

#include "fuzz_fontio.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    for (BdfPlacement placement : {BdfPlacement::box, BdfPlacement::spaced}) {
        MxfFont font;
        std::string error;
        const bool parsed = bdf_parse(text, "in.bdf", placement, &font, &error);
        if (parsed) {
            fontio_check(font.fill == 0, "a BDF font with fill other than 0");
            for (std::size_t k = 0; k < font.cells.size(); ++k) {
                const std::int32_t cell = font.cells[k];
                fontio_check(cell == 0 || cell == 1, "a BDF cell other than 0 or 1");
                const std::size_t column = k / static_cast<std::size_t>(font.height) % static_cast<std::size_t>(font.width);
                const std::size_t row = k % static_cast<std::size_t>(font.height);
                fontio_check(placement == BdfPlacement::box || cell == 0 || (column >= 2 && row >= 2),
                             "spaced ink in column 0 or 1 or row 0 or 1");
            }
        }
        check_parsed(parsed, font, error, "in.bdf");
    }
    return 0;
}
