// Window size, fullscreen and foreign windows for desktop builds: the
// settings the layer reads, the size it picks, and the enlarged copy of the
// program's screen that it shows.
#pragma once

#include <SDL.h>

#include <vector>

constexpr const char* kScaleVariable = "FX_SCALE";
constexpr const char* kFullscreenVariable = "FX_FULLSCREEN";
constexpr const char* kWindowIdVariable = "FX_WINDOW_ID";
constexpr const char* kScreensaverWindowVariable = "XSCREENSAVER_WINDOW";
constexpr int kMaxScale = 32;

// The window's enlargement that the variable's text asks for: unset or empty
// gives 0 (chosen from the display); a whole number from 1 to kMaxScale gives
// itself; anything else gives 0 and clears *valid.
int scale_from(const char* text, bool* valid);

// FX_FULLSCREEN: "1" is on; unset, empty or "0" is off; anything else is off
// and clears *valid.
bool switch_from(const char* text, bool* valid);

// An X window id as the screensaver daemon writes it ("0x1a00007") or in
// decimal; unset or empty gives 0; anything else, 0 included, gives 0 and
// clears *valid.
unsigned long window_id_from(const char* text, bool* valid);

// The largest whole factor at which a w x h screen still fits within 80 % of
// the display's width and height; at least 1, and 1 when the display's size
// is unknown (0).
int default_scale(int w, int h, int display_w, int display_h);

// Where the enlarged screen lies on the window's surface.
struct Area {
    int x = 0, y = 0, w = 0, h = 0;
};

// The screen at the largest whole factor that fits into an area_w x area_h
// surface, centred. A screen larger than the surface is shrunk to fit,
// keeping its proportions.
Area fit_area(int w, int h, int area_w, int area_h);

// A row of count 16-bit pixels converted to 4-byte ones.
using DirectRow = void (*)(const Uint8* source_row, int count, Uint8* out);

// Nearest-pixel copies of a screen into an area of another surface: of the
// same pixel format, or a 16-bit screen onto a 32-bit surface, each pixel
// converted on the way (scaler_convert). Each enlarged row is built once and
// copied down to the rows that repeat it.
struct Scaler {
    Area area;
    int source_w = 0, source_h = 0;
    int source_bytes = 0, bytes = 0;   // pixel sizes of the screen and of the target
    std::vector<int> column_offsets;   // for each column of the area, the byte offset of its screen column
    std::vector<int> column_starts;    // for each screen column, the area's first column showing it; then area.w
    bool same_width = false;           // the area's columns are the screen's: rows copy as they are
    // A 16-bit value p in the target's format is conversion[p >> 8] +
    // conversion[256 + (p & 0xFF)]; empty: no conversion.
    std::vector<Uint32> conversion;
    // The same conversion without tables, for rows at the screen's width,
    // in aarch64 builds where the target's layout has one; null: none.
    DirectRow direct_row = nullptr;
};

// A copy between surfaces of bytes_per_pixel each, of the same format.
// The part of `surface` that SDL_UpdateRect(surface, x, y, w, h) updates,
// by SDL's rule: a width or height of 0 stands for the surface's; false for
// a rectangle that reaches outside the surface, which SDL does not update.
bool update_rect_part(const SDL_Surface* surface, Sint32 x, Sint32 y, Uint32 w, Uint32 h, SDL_Rect* part);

void scaler_init(Scaler* scaler, int source_w, int source_h, int bytes_per_pixel, const Area& area);

// How SDL widens the 5, 6 and 5-bit channels of a 16-bit pixel when it
// converts it to 8-bit channels (SDL_BlitSurface, and the window's own
// conversion when a 16-bit mode is set on a 32-bit display).
enum class Widening565 {
    kShift,  // classic SDL 1.2.15: the bits move up (31 gives 248)
    // sdl12-compat (SDL 2's tables): v * 255 / max rounded down, green made of
    // its bits in the pixel's high byte and its bits in the low byte, each
    // part widened so and added (63 gives 254); the unused byte 0xFF
    kScale,
};

// Whether the SDL in use is sdl12-compat (SDL_Linked_Version: 1.2.50 on)
// rather than classic SDL 1.2.
bool is_sdl12_compat();

// The rule of the SDL in use.
Widening565 sdl_widening();

// Whether scaler_convert takes a 16-bit 5-6-5 screen onto the format: 4 bytes
// a pixel, red, green and blue whole bytes, no alpha (the 24-bit displays of
// today's desktops).
bool converts_to(const SDL_PixelFormat* target);

// Makes the scaler a copy from a 16-bit 5-6-5 screen onto such a target,
// each pixel converted by the rule, as SDL converts it. Keeps the scaler's
// area and sizes. False, the scaler unchanged, for any other formats.
bool scaler_convert(Scaler* scaler, const SDL_PixelFormat* screen, const SDL_PixelFormat* target, Widening565 rule);

// Copies the part of the source (clipped to it) into the target's area, each
// target pixel taking the source pixel that covers its top-left corner, and
// gives the target's rectangle that it wrote (width 0 for none). Writes
// nothing when the surfaces' size or pixel size is not the scaler's.
SDL_Rect scale_part(const Scaler& scaler, const SDL_Surface* source, SDL_Rect part, SDL_Surface* target);

// The rows of a part of the screen that differ from a kept copy of it, the
// copy updated: the part narrowed to them (height 0 when none did, or when
// the part lies outside the screen). A copy of another size (w 0: none yet)
// is first made the screen's, and until a part covering the whole screen
// has come, every part is taken as changed. The desktop layer presents only
// what an update changed.
struct ShownCopy {
    int w = 0, h = 0, row_bytes = 0;
    bool complete = false;  // the whole screen has been kept
    std::vector<Uint8> pixels;
};
SDL_Rect changed_rows(ShownCopy* copy, const SDL_Surface* screen, SDL_Rect part);

// Whether the event is a press of a key that switches between window and
// fullscreen: F11, or Enter with Alt held.
bool is_fullscreen_toggle(const SDL_Event& event);
