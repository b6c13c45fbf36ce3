// The random generator of GNU libc's rand() and srand(): the additive
// feedback generator of random() with its default state of 31 words
// (TYPE_3). The web build links it in place of its own C library's rand(),
// so that driftfx makes the same canvas in a page as on the desktop for the
// same srand() seed.
#pragma once

#include <cstdint>

struct GlibcRandom {
    static constexpr int kDegree = 31;  // words of state
    static constexpr int kSeparation = 3;
    std::int32_t state[kDegree];
    int front = kSeparation;  // the word that the next step adds into
    int rear = 0;             // the word that it adds
};

// What srand(seed) does: 0 counts as 1; the state is filled from the seed by
// the 16807 multiplicative congruential generator modulo 2^31 - 1, and the
// first 310 results are thrown away.
void glibc_srand(GlibcRandom* random, unsigned seed);

// What the next rand() gives: a number from 0 to 2^31 - 1.
int glibc_rand(GlibcRandom* random);
