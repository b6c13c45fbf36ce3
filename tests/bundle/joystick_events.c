/*
 * Prints what SDL reports of joystick 0, for tests/bundle/controls_test.sh:
 * the joystick count, joystick 0's buttons, axes, hats and balls, then for
 * each of N updates (the argument) the joystick events that update raised,
 * one line each: "<update> down <button>", "<update> up <button>" or
 * "<update> other <type>". Each update pumps SDL's events once, so the
 * controls are read once per update, as in one pass of the programs' loops.
 *
 * Joystick events are enabled before the joystick opens: SDL_EventState
 * pumps and drops the events waiting each time it changes a state, which
 * with the joystick open would read the controls already.
 */
#include <SDL.h>
#include <stdio.h>
#include <stdlib.h>

int main(int argc, char **argv)
{
    const int updates = argc > 1 ? atoi(argv[1]) : 1;
    SDL_Joystick *joystick;
    SDL_Event event;
    int update;

    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_JOYSTICK) < 0)
        return 1;
    printf("joysticks %d\n", SDL_NumJoysticks());
    SDL_JoystickEventState(SDL_ENABLE);
    joystick = SDL_JoystickOpen(0);
    if (joystick == NULL) {
        printf("joystick 0 does not open\n");
        SDL_Quit();
        return 1;
    }
    printf("buttons %d axes %d hats %d balls %d\n", SDL_JoystickNumButtons(joystick),
           SDL_JoystickNumAxes(joystick), SDL_JoystickNumHats(joystick), SDL_JoystickNumBalls(joystick));
    for (update = 1; update <= updates; ++update) {
        SDL_PumpEvents();
        while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_ALLEVENTS) > 0) {
            if (event.type == SDL_JOYBUTTONDOWN || event.type == SDL_JOYBUTTONUP)
                printf("%d %s %d\n", update, event.type == SDL_JOYBUTTONDOWN ? "down" : "up",
                       event.jbutton.button);
            else if (event.type >= SDL_JOYAXISMOTION && event.type <= SDL_JOYBUTTONUP)
                printf("%d other %d\n", update, event.type);
        }
    }
    SDL_JoystickClose(joystick);
    SDL_Quit();
    return 0;
}
