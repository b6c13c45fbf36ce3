// rand() and srand() of the bundle: GNU libc's numbers, as the C library on
// the devices (GNU libc) gives them, not those of the bundle's own C library
// (musl), so that driftfx makes the same canvas there for the same seed.
#include <cstdlib>

#include "glibc_rand.h"

namespace {

GlibcRandom random_state;
bool random_seeded = false;

} // namespace

extern "C" {

void srand(unsigned seed)
{
    glibc_srand(&random_state, seed);
    random_seeded = true;
}

int rand()
{
    if (!random_seeded)
        srand(1);  // rand() before srand() runs as after srand(1)
    return glibc_rand(&random_state);
}

} // extern "C"
