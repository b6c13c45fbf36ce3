// Numbered BMP snapshots of the screen with a "Snap Shot Saved." flash.
#pragma once

#include "font.h"

// The message font, or null when font.mxf did not load.
extern BitmapFont* message_font;
// The number of the last snapshot saved in this run (0 before the first).
extern int snapshot_counter;

// Saves screen as tovi<N>.bmp, N the first number after the last one used
// in this run whose name no file has; the picture is written whole to a
// temporary file in the same folder first and only then named, and never
// replaces a file; the folder is synced before the flash (sync() where it
// cannot be), so that a snapshot reported saved has its name on the disk
// and a failed one leaves no temporary file there. Then flashes "Snap Shot
// Saved." on a black screen for a 5 ms pause, or, when the save failed,
// "Snap Shot Not Saved." in red after one line on standard error with the
// file name and the reason.
void save_snapshot();
