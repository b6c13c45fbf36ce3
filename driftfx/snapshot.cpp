#include "snapshot.h"

#include <cstdio>

#include "canvas.h"
#include "text.h"

BitmapFont* message_font = nullptr;
int snapshot_counter = 0;

void save_snapshot()
{
    ++snapshot_counter;
    char name[1024];
    std::snprintf(name, sizeof name, "tovi%d.bmp", snapshot_counter);
    SDL_SaveBMP_RW(screen, SDL_RWFromFile(name, "wb"), 1);
    SDL_FillRect(screen, nullptr, 0);
    draw_text(screen, message_font, 10, 10, SDL_MapRGB(screen->format, 255, 255, 255), "Snap Shot Saved.");
    SDL_UpdateRect(screen, 0, 0, kCanvasWidth, kCanvasHeight);
    SDL_Delay(5);
}
