// Scripted input for the end-to-end tests, built from named pieces:
//   events(at(2, press(kButtonB), press(kButtonSelect)), at(5, quit()))
// gives the hook's environment entry that pushes a press of B and one of
// SELECT into SDL's queue before poll 2, and a quit request before poll 5.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace fxtest {

// One event as the hook takes it; word is its name in the hook's script,
// which also serves the tests' messages.
struct Event {
    std::string word;
};

Event press(int button);    // SDL_JOYBUTTONDOWN of joystick 0
Event release(int button);  // SDL_JOYBUTTONUP
Event key();                // SDL_KEYDOWN of F12, a key the desktop layer leaves a key
Event key_up();             // SDL_KEYUP of F12
Event quit();               // SDL_QUIT
Event motion();             // SDL_MOUSEMOTION
Event axis();               // SDL_JOYAXISMOTION

// The events that go into the queue before poll number poll (from 1).
struct Poll {
    int poll;
    std::vector<Event> events;
};

template <typename... Events>
Poll at(int poll, Events... events)
{
    return Poll{poll, {events...}};
}

// The environment entry (FXHOOK_EVENTS) for run_program.
std::pair<const std::string, std::string> script(const std::vector<Poll>& polls);

template <typename... Polls>
std::pair<const std::string, std::string> events(Polls... polls)
{
    return script({polls...});
}

} // namespace fxtest
