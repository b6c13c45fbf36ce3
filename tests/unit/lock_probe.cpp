/*
 * Counts SDL_LockSurface and SDL_UnlockSurface calls in shared state, which reset clears while
 * choosing what locks return until the next reset.
 */
#include "lock_probe.h"

namespace {
lock_probe::Counts current;
int lock_result = 0;
} // namespace

namespace lock_probe {

void reset(int result)
{
    current = Counts{};
    lock_result = result;
}

Counts counts()
{
    return current;
}

} // namespace lock_probe

extern "C" {

int SDL_LockSurface(SDL_Surface*)
{
    ++current.locks;
    return lock_result;
}

void SDL_UnlockSurface(SDL_Surface*)
{
    ++current.unlocks;
}

} // extern "C"
