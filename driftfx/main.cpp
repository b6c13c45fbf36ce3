// driftfx: mixes four pictures into a canvas that smooths and drifts in
// colour every frame; joystick buttons steer the drift, save snapshots or
// quit, and the device is then handed to the menu.
#include <SDL.h>
#include <unistd.h>

#include "canvas.h"
#include "font.h"
#include "handheld.h"
#include "snapshot.h"
#include "text.h"

namespace {

constexpr int kScreenDepth = 16;
constexpr const char* kFontFile = "font.mxf";

void select_drift(int red, int green, int blue)
{
    drift_red = red;
    drift_green = green;
    drift_blue = blue;
}

// Acts on one event; false when it ends the loop.
bool dispatch(const SDL_Event& event)
{
    if (event.type == SDL_QUIT)
        return false;
    if (event.type != SDL_JOYBUTTONDOWN)
        return true;
    switch (event.jbutton.button) {
    case kButtonStart: return false;
    case kButtonSelect: save_snapshot(); break;
    case kButtonA: select_drift(1, 0, 0); break;
    case kButtonB: select_drift(0, 1, 0); break;
    case kButtonX: select_drift(0, 0, 1); break;
    default: break;
    }
    return true;
}

void release_pictures()
{
    for (SDL_Surface*& picture : source_images) {
        SDL_FreeSurface(picture);
        picture = nullptr;
    }
}

} // namespace

int main()
{
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_JOYSTICK) < 0)
        return -1;
    screen = SDL_SetVideoMode(kCanvasWidth, kCanvasHeight, kScreenDepth, SDL_HWSURFACE);
    if (screen == nullptr)
        return -1;
    SDL_ShowCursor(SDL_DISABLE);
    SDL_Joystick* joystick = SDL_JoystickOpen(0);
    SDL_JoystickEventState(SDL_ENABLE);

    message_font = font_load(kFontFile);
    if (message_font != nullptr) {
        SDL_FillRect(screen, nullptr, 0);
        draw_text(screen, message_font, 10, 10, SDL_MapRGB(screen->format, 255, 0, 0), "Loading...");
        SDL_UpdateRect(screen, 0, 0, kCanvasWidth, kCanvasHeight);
    }

    load_images_and_seed();
    for (SDL_Surface* picture : source_images) {
        if (picture == nullptr) {
            // A missing picture: nothing to run the effect on.
            release_pictures();
            font_free(message_font);
            message_font = nullptr;
            return -1;
        }
    }

    SDL_Event event;
    bool running = true;
    while (running) {
        render_frame(screen);
        running = true;
        if (SDL_PollEvent(&event))
            running = dispatch(event);
        SDL_UpdateRect(screen, 0, 0, kCanvasWidth, kCanvasHeight);
    }

    release_pictures();
    SDL_FreeSurface(screen);
    font_free(message_font);
    message_font = nullptr;
    SDL_JoystickClose(joystick);
    chdir(kMenuDirectory);
    execl(kMenuProgram, kMenuProgram, static_cast<char*>(nullptr));
    return 0;
}
