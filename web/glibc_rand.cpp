#include "glibc_rand.h"

void glibc_srand(GlibcRandom* random, unsigned seed)
{
    if (seed == 0)
        seed = 1;
    // state[i] = 16807 * state[i - 1] % (2^31 - 1), worked out without
    // overflowing 32 bits (Schrage's method), from the seed taken as a
    // signed 32-bit word as the C library stores it.
    std::int32_t word = static_cast<std::int32_t>(seed);
    random->state[0] = word;
    for (int i = 1; i < GlibcRandom::kDegree; ++i) {
        const std::int32_t hi = word / 127773;
        const std::int32_t lo = word % 127773;
        word = 16807 * lo - 2836 * hi;
        if (word < 0)
            word += 2147483647;
        random->state[i] = word;
    }
    random->front = GlibcRandom::kSeparation;
    random->rear = 0;
    for (int i = 0; i < 10 * GlibcRandom::kDegree; ++i)
        glibc_rand(random);
}

int glibc_rand(GlibcRandom* random)
{
    // state[front] += state[rear], both moving round the state together;
    // the lowest bit of the sum, the least random, is dropped.
    const std::uint32_t sum =
        static_cast<std::uint32_t>(random->state[random->front]) + static_cast<std::uint32_t>(random->state[random->rear]);
    random->state[random->front] = static_cast<std::int32_t>(sum);
    random->front = (random->front + 1) % GlibcRandom::kDegree;
    random->rear = (random->rear + 1) % GlibcRandom::kDegree;
    return static_cast<int>(sum >> 1);
}
