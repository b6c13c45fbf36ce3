// fadefx: fades a picture in over a 480 x 272, 16-bit screen until a key, a
// joystick button or a quit request, then hands the device to the menu.
#include <SDL.h>
#include <unistd.h>

#include "fader.h"
#include "picture.h"

namespace {

constexpr int kScreenWidth = 480;
constexpr int kScreenHeight = 272;
constexpr int kScreenDepth = 16;
// The blend keeps only the low 8 bits, so a bright channel wraps instead of stopping at 255: at
// weight 1.3 a source byte of 201 gives 261.3, stored as 5.
constexpr float kWeightStep = 0.3f;
constexpr const char* kDefaultPicture = "quenbrel.bmp";
constexpr const char* kMenuDirectory = "/usr/gp2x";
constexpr const char* kMenuProgram = "/usr/gp2x/gp2xmenu";

SDL_Surface* screen = nullptr;
SDL_Surface* picture = nullptr;
// Raised before each blend, so the first frame uses 1.3 and the second 1.6.
float fade_weight = 1.0f;

bool ends_loop(Uint8 type)
{
    return type == SDL_KEYDOWN || type == SDL_JOYBUTTONDOWN || type == SDL_QUIT;
}

} // namespace

int main(int argc, char** argv)
{
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_JOYSTICK) < 0)
        return -1;
    screen = SDL_SetVideoMode(kScreenWidth, kScreenHeight, kScreenDepth, SDL_SWSURFACE);
    SDL_ShowCursor(SDL_DISABLE);
    SDL_Joystick* joystick = SDL_JoystickOpen(0);
    SDL_JoystickEventState(SDL_ENABLE);

    // Two or more arguments also select the default picture.
    const char* path = argc == 2 ? argv[1] : kDefaultPicture;
    // The final 1 makes SDL close the stream, whether or not the load succeeds.
    picture = accept_picture(SDL_LoadBMP_RW(SDL_RWFromFile(path, "rb"), 1));
    mend_palette(picture, path);
    if (picture == nullptr)
        return -1;
    if (screen == nullptr)
        return -1;
    SDL_BlitSurface(picture, nullptr, screen, nullptr);

    bool running = true;
    while (running) {
        add_to_pixels(screen, 1);
        add_to_pixels(picture, 2);
        fade_weight = fade_weight + kWeightStep;
        blend_surfaces(screen, picture, fade_weight);
        SDL_Event event;
        // Takes at most one event a frame; the rest stay queued. The frame that ends the loop is
        // still shown.
        if (SDL_PollEvent(&event) && ends_loop(event.type))
            running = false;
        SDL_UpdateRect(screen, 0, 0, kScreenWidth, kScreenHeight);
    }

    SDL_JoystickClose(joystick);
    SDL_FreeSurface(screen);
    SDL_FreeSurface(picture);
    SDL_Quit();
    // execl keeps the working directory, so the menu starts in its own folder.
    chdir(kMenuDirectory);
    // Returns only when it fails, which is the one way to reach the return 0 below.
    execl(kMenuProgram, kMenuProgram, static_cast<char*>(nullptr));
    return 0;
}
