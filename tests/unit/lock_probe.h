// The unit tests replace SDL_LockSurface and SDL_UnlockSurface with these
// counters, so that tests can see which surfaces the code locks and can make
// a lock fail. The stand-ins touch nothing else: the tests lock only
// software surfaces with offset 0, whose pixels need no real lock.
#pragma once

#include <SDL.h>

namespace lock_probe {

struct Counts {
    int locks = 0;
    int unlocks = 0;
};

// Starts counting afresh; the next lock gives `result`.
void reset(int result = 0);
Counts counts();

} // namespace lock_probe
