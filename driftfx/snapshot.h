// Numbered BMP snapshots of the screen with a "Snap Shot Saved." flash.
#pragma once

#include "font.h"

// The message font, or null when font.mxf did not load.
extern BitmapFont* message_font;
// Snapshots taken in this run; the next file is tovi<counter + 1>.bmp.
extern int snapshot_counter;

// Saves screen as the next tovi%d.bmp (the number advances even when the
// file cannot be written), then shows the message on a black screen for a
// 5 ms pause.
void save_snapshot();
