/*
 * Holds a loop to a steady frame rate by sleeping until absolute times on the monotonic clock. The
 * rate text becomes a period, pacer_due decides when each frame is due and advances the schedule,
 * and pace_frame does the waiting. pacer_due itself reads no clock, so its result depends only on
 * the pacer and the time passed in.
 */
#include "pacing.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

constexpr long long kNanosPerSecond = 1000000000LL;

long long now_ns()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<long long>(t.tv_sec) * kNanosPerSecond + t.tv_nsec;
}

void sleep_until(long long deadline_ns)
{
    timespec t;
    t.tv_sec = static_cast<time_t>(deadline_ns / kNanosPerSecond);
    t.tv_nsec = static_cast<long>(deadline_ns % kNanosPerSecond);
    // The deadline is absolute, so a sleep cut short by a signal resumes with the same value and
    // does not drift.
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &t, nullptr) == EINTR) {
    }
}

} // namespace

int frame_rate_from(const char* text, bool* valid)
{
    *valid = true;
    if (text == nullptr || *text == 0)
        return kDefaultFrameRate;
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so an old error would
    // otherwise reject a good number.
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != 0 || value < 0 || value > kMaxFrameRate) {
        *valid = false;
        return kDefaultFrameRate;
    }
    return static_cast<int>(value);
}

void pacer_init(FramePacer* pacer, int frames_per_second)
{
    // Whole nanoseconds, rounded down: 30 frames per second gives 33333333.
    pacer->period_ns = frames_per_second > 0 ? kNanosPerSecond / frames_per_second : 0;
    pacer->next_ns = 0;
    pacer->started = false;
}

void pacer_init_from(FramePacer* pacer, const char* name, const char* text)
{
    bool valid = true;
    const int rate = frame_rate_from(text, &valid);
    if (!valid)
        std::fprintf(stderr, "%s=%s is not a frame rate from 0 to %d; using %d\n", name, text, kMaxFrameRate, rate);
    pacer_init(pacer, rate);
}

long long pacer_due(FramePacer* pacer, long long now_ns)
{
    if (pacer->period_ns == 0)
        return now_ns;
    if (!pacer->started) {
        pacer->started = true;
        pacer->next_ns = now_ns + pacer->period_ns;
        return now_ns;
    }
    if (now_ns < pacer->next_ns) {
        const long long due = pacer->next_ns;
        pacer->next_ns += pacer->period_ns;
        return due;
    }
    // With period 100 and a frame due at 200, arrival at 250 sets the next to 300, while arrival
    // at 350 restarts the beat at 450.
    if (now_ns - pacer->next_ns < pacer->period_ns)
        pacer->next_ns += pacer->period_ns;  // a little late: keep the beat
    else
        pacer->next_ns = now_ns + pacer->period_ns;
    return now_ns;
}

void pace_frame(FramePacer* pacer)
{
    if (pacer->period_ns == 0)
        return;
    const long long now = now_ns();
    const long long due = pacer_due(pacer, now);
    if (due > now)
        sleep_until(due);
}

void pace_frame_from_environment()
{
    static FramePacer pacer;
    static bool ready = false;
    if (!ready) {
        pacer_init_from(&pacer, kFrameRateVariable, std::getenv(kFrameRateVariable));
        ready = true;
    }
    pace_frame(&pacer);
}
