// Frame pacing for desktop builds: each screen update waits for its turn so
// that the effects run at a steady rate instead of as fast as the machine can.
#pragma once

constexpr int kDefaultFrameRate = 30;
constexpr int kMaxFrameRate = 1000;
constexpr const char* kFrameRateVariable = "FX_FPS";

// The rate that the variable's text asks for: unset or empty gives the
// default; a whole number from 0 (unpaced) to kMaxFrameRate gives itself;
// anything else gives the default and clears *valid.
int frame_rate_from(const char* text, bool* valid);

struct FramePacer {
    long long period_ns = 0;  // 0: unpaced
    long long next_ns = 0;    // when the next frame is due
    bool started = false;
};

void pacer_init(FramePacer* pacer, int frames_per_second);

// pacer_init with the rate that `text`, the setting `name`, asks for
// (frame_rate_from); a text that asks for none is reported on stderr as
// "<name>=<text> is not a frame rate from 0 to 1000; using 30".
void pacer_init_from(FramePacer* pacer, const char* name, const char* text);

// When the frame that comes at `now_ns` (a monotonic clock) is due, and the
// schedule moved on to the next one. A frame that comes late is due at once;
// one less than a period late keeps the beat, one later restarts it, so a slow
// stretch is not made up for with a burst of fast frames. Unpaced, every frame
// is due at once.
long long pacer_due(FramePacer* pacer, long long now_ns);

// Waits until the next frame is due (pacer_due on the monotonic clock).
void pace_frame(FramePacer* pacer);

// pace_frame on a pacer of the process's own, set up at the first call from
// kFrameRateVariable (pacer_init_from).
void pace_frame_from_environment();
