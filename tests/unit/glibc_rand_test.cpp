// The web build's stand-in for the C library's rand(): the same numbers as
// this machine's GNU libc for the same srand() seed.
#include <gtest/gtest.h>

#include <cstdlib>

#include "glibc_rand.h"

namespace {

TEST(GlibcRand, GivesTheCLibrarysSequenceForTheSameSeed)
{
    // 0 counts as 1; seeds from 2^31 on are negative words in the state.
    const unsigned seeds[] = {0, 1, 2, 42, 1700000000u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu};
    for (unsigned seed : seeds) {
        GlibcRandom random;
        glibc_srand(&random, seed);
        std::srand(seed);
        int first_difference = -1;
        for (int i = 0; i < 1000 && first_difference < 0; ++i)
            if (glibc_rand(&random) != std::rand())
                first_difference = i;
        EXPECT_EQ(first_difference, -1) << "seed " << seed;
    }
}

} // namespace
