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

// Nearest-pixel copies of a screen into an area of another surface of the
// same pixel size.
struct Scaler {
    Area area;
    int source_w = 0, source_h = 0, bytes = 0;
    std::vector<int> column_offsets;  // for each column of the area, the byte offset of its screen column
    bool same_width = false;           // the area's columns are the screen's: rows copy as they are
};

void scaler_init(Scaler* scaler, int source_w, int source_h, int bytes_per_pixel, const Area& area);

// Copies the part of the source (clipped to it) into the target's area, each
// target pixel taking the source pixel that covers its top-left corner, and
// gives the target's rectangle that it wrote (width 0 for none). Writes
// nothing when the surfaces' size or pixel size is not the scaler's.
SDL_Rect scale_part(const Scaler& scaler, const SDL_Surface* source, SDL_Rect part, SDL_Surface* target);


// Whether the event is a press of a key that switches between window and
// fullscreen: F11, or Enter with Alt held.
bool is_fullscreen_toggle(const SDL_Event& event);
