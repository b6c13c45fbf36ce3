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
// replaces a file; the folder is synced before the flash (sync() where its
// file system cannot sync a folder on its own), so that a snapshot reported
// saved has its name on the disk and a failed one leaves no temporary file
// there. A folder sync that fails (EIO) fails the save, and its name is
// taken away again. First it removes what earlier saves cut short left in
// the folder, and nothing else: temporary files of ours (".tovi-" and six
// letters or digits) not written in the last minute, and the one empty
// tovi<N>.bmp that such a file's save had made as its placeholder (made
// within seconds after it; a user's own empty file stays). Then flashes
// "Snap Shot Saved." on a black screen for a 5 ms pause, or, when the save
// failed, "Snap Shot Not Saved." in red after one line on standard error
// with the file name and the reason.
void save_snapshot();
