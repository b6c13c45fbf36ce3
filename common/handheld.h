// The fixed facts of the handheld that both programs, the desktop layer,
// fonttool and the tests share: its buttons, its menu program and the limits
// of the .mxf font files. Plain constants, without SDL.
#pragma once

#include <cstdint>

// Joystick 0's buttons, numbered as SDL reports the handheld's controls.
enum HandheldButton : std::uint8_t {
    kButtonUp = 0,
    kButtonUpLeft = 1,
    kButtonLeft = 2,
    kButtonDownLeft = 3,
    kButtonDown = 4,
    kButtonDownRight = 5,
    kButtonRight = 6,
    kButtonUpRight = 7,
    kButtonStart = 8,   // driftfx: quit
    kButtonSelect = 9,  // driftfx: snapshot
    kButtonL = 10,
    kButtonR = 11,
    kButtonA = 12,      // driftfx: red drift
    kButtonB = 13,      // driftfx: green drift
    kButtonX = 14,      // driftfx: blue drift
    kButtonY = 15,
    kButtonVolumeUp = 16,
    kButtonVolumeDown = 17,
    kButtonStickClick = 18,
};
constexpr int kHandheldButtons = 19;

// The menu program that both programs hand the device back to at exit.
constexpr const char* kMenuDirectory = "/usr/gp2x";
constexpr const char* kMenuProgram = "/usr/gp2x/gp2xmenu";

// .mxf font files: the magic that starts them, 128 glyphs, and the largest
// glyph width and height the loader accepts.
constexpr std::int32_t kFontMagic = -100;
constexpr int kFontGlyphs = 128;
constexpr int kFontMaxSize = 250;
