// Runs N frames of one program (or of its plain loop, or of the same frame
// by its separate passes) for instruction counting: scripts/callgrind.sh
// collects only inside fx_run_frames, so set-up and tear-down are left out
// of the count; scripts/handheld-cost.sh runs N and 2N frames and takes the
// difference.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "scenes.h"

namespace {

enum class Kind { Fadefx, Driftfx, PlainFadefx, PlainDriftfx, PassesFadefx, PassesDriftfx };

fxbench::FaderScene fader;

} // namespace

extern "C" __attribute__((noinline)) void fx_run_frames(int kind, int frames)
{
    for (int i = 0; i < frames; ++i) {
        switch (static_cast<Kind>(kind)) {
        case Kind::Fadefx: fxbench::fader_frame(&fader); break;
        case Kind::Driftfx: fxbench::drift_frame(); break;
        case Kind::PlainFadefx: fxbench::plain_fader_frame(); break;
        case Kind::PlainDriftfx: fxbench::plain_drift_frame(); break;
        case Kind::PassesFadefx: fxbench::fader_passes_frame(&fader); break;
        case Kind::PassesDriftfx: fxbench::drift_passes_frame(); break;
        }
    }
}

int main(int argc, char** argv)
{
    const char* names[] = {"fadefx", "driftfx", "fadefx-plain", "driftfx-plain", "fadefx-passes", "driftfx-passes"};
    int kind = -1;
    for (int i = 0; argc == 3 && i < 6; ++i)
        if (std::strcmp(argv[1], names[i]) == 0)
            kind = i;
    const int frames = argc == 3 ? std::atoi(argv[2]) : 0;
    if (kind < 0 || frames <= 0) {
        std::fprintf(stderr, "usage: %s fadefx|driftfx|fadefx-plain|driftfx-plain|fadefx-passes|driftfx-passes FRAMES\n",
                     argv[0]);
        return 2;
    }
    switch (static_cast<Kind>(kind)) {
    case Kind::Fadefx:
    case Kind::PassesFadefx: fxbench::fader_setup(&fader); break;
    case Kind::Driftfx:
    case Kind::PassesDriftfx: fxbench::drift_setup(); break;
    case Kind::PlainFadefx:
        fxbench::fader_setup(&fader);
        fxbench::plain_fader_setup(fader);
        break;
    case Kind::PlainDriftfx: fxbench::plain_drift_setup(); break;
    }
    fx_run_frames(kind, frames);
    switch (static_cast<Kind>(kind)) {
    case Kind::Fadefx:
    case Kind::PlainFadefx:
    case Kind::PassesFadefx: fxbench::fader_teardown(&fader); break;
    case Kind::Driftfx:
    case Kind::PassesDriftfx: fxbench::drift_teardown(); break;
    case Kind::PlainDriftfx: break;
    }
    return 0;
}
