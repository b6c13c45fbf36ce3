// The program's screen on the handheld's panel: the settings that name the
// panel, where the screen lies on it, and the copy that shows it there
// (scaled down to fit with the nearest pixels, converted to the panel's
// pixel format). Plain C++ without its runtime: no exceptions, no new, only
// C headers, so that it links with a C library alone.
#pragma once

#include <SDL.h>

// FX_PANEL: the panel as "WIDTHxHEIGHTxDEPTH" (for example 320x240x24), in
// place of the one SDL reports.
constexpr const char* kPanelVariable = "FX_PANEL";

struct Panel {
    int w = 0, h = 0, depth = 0;  // 0: not known
};

// The panel that the variable's text names; unset or empty gives an unknown
// panel, and so does anything that is not a size from 1 x 1 to 4096 x 4096
// with a depth of 15, 16, 24 or 32 (which also clears *valid).
Panel panel_from(const char* text, bool* valid);

// Whether a w x h screen of the given depth has to be shown by a copy: the
// panel is known and smaller than the screen or of another depth.
bool needs_copy(const Panel& panel, int w, int h, int depth);

// Where a screen lies on the panel: its own size when it fits, else the
// largest size of the same proportions that fits; centred.
struct PanelArea {
    int x = 0, y = 0, w = 0, h = 0;
};
PanelArea fit_on_panel(int w, int h, int panel_w, int panel_h);

// The copy of a screen onto the panel's area: for each column and row of
// the area, the screen's column and row at its centre.
struct PanelCopy {
    PanelArea area;
    int screen_w = 0, screen_h = 0;
    int* columns = nullptr;          // area.w entries, malloc'ed
    int* rows = nullptr;             // area.h entries, malloc'ed
    Uint32* column_bytes = nullptr;  // area.w entries: each column's byte offset in a 16-bit screen's row
    // A 16-bit screen pixel p in the panel's format is high[p >> 8] |
    // low[p & 0xFF], with high the first 256 of these 512 entries and low the
    // rest: widening a channel and mapping it keep apart the bits that come
    // from each byte. Made by show_on_panel for the formats below.
    Uint32* conversion = nullptr;
    Uint32 converted_from[3] = {0, 0, 0};     // the screen's red, green and blue masks
    Uint32 converted_to[4] = {0, 0, 0, 0};    // the panel's masks, alpha last
    int converted_bytes = 0;                  // the panel's bytes a pixel; 0: no tables yet
};

// Sets the copy up for a w x h screen on a panel_w x panel_h surface; false
// when memory is short (the copy then shows nothing).
bool panel_copy_init(PanelCopy* copy, int w, int h, int panel_w, int panel_h);
void panel_copy_free(PanelCopy* copy);

// Shows the screen's part (clipped to the screen) on the panel surface: every
// area pixel whose screen pixel lies in the part takes that pixel's colour in
// the panel's format, as SDL_GetRGB and SDL_MapRGB convert it. Gives the
// panel's rectangle written (width 0 for none). Both surfaces must be
// locked as SDL requires; surfaces of other sizes than the copy's, or with a
// palette, are left alone. A 16-bit screen goes row by row through loops
// made for 16-bit and 24-bit panels; other formats pixel by pixel.
SDL_Rect show_on_panel(PanelCopy* copy, const SDL_Surface* screen, SDL_Rect part, SDL_Surface* panel);
