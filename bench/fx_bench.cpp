// Benchmarks of every pass at its real size, a whole frame of each program,
// and each frame side by side with a plain loop that computes the same frame.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "canvas.h"
#include "fader.h"
#include "font.h"
#include "scenes.h"
#include "text.h"

namespace {

using fxbench::kDriftHeight;
using fxbench::kDriftWidth;
using fxbench::kFaderHeight;
using fxbench::kFaderWidth;

// ---- fadefx passes ----

void BM_AddToPixels_Screen16(benchmark::State& state)
{
    // The one surface is changed in place on every iteration, so each pass works on the pixels the
    // pass before it left. The surface is made and freed outside the timed loop.
    SDL_Surface* s = fxbench::make_screen(kFaderWidth, kFaderHeight);
    for (auto _ : state)
        add_to_pixels(s, 1);
    benchmark::DoNotOptimize(s->pixels);
    SDL_FreeSurface(s);
}
BENCHMARK(BM_AddToPixels_Screen16)->Unit(benchmark::kMicrosecond);

void BM_AddToPixels_Picture24(benchmark::State& state)
{
    SDL_Surface* s = fxbench::make_picture(kFaderWidth, kFaderHeight, 7);
    for (auto _ : state)
        add_to_pixels(s, 2);
    benchmark::DoNotOptimize(s->pixels);
    SDL_FreeSurface(s);
}
BENCHMARK(BM_AddToPixels_Picture24)->Unit(benchmark::kMicrosecond);

void BM_BlendSurfaces(benchmark::State& state)
{
    fxbench::FaderScene scene;
    fxbench::fader_setup(&scene);
    float weight = 1.0f;
    for (auto _ : state) {
        // The weight steps before the blend, so the first blend uses 1.0 + kFadeWeightStep. It
        // carries on from there for the whole run instead of starting again at each iteration.
        weight = weight + kFadeWeightStep;
        blend_surfaces(scene.screen, scene.picture, weight);
    }
    fxbench::fader_teardown(&scene);
}
BENCHMARK(BM_BlendSurfaces)->Unit(benchmark::kMicrosecond);

void BM_FadefxFrame(benchmark::State& state)
{
    fxbench::FaderScene scene;
    fxbench::fader_setup(&scene);
    for (auto _ : state)
        fxbench::fader_frame(&scene);
    fxbench::fader_teardown(&scene);
}
BENCHMARK(BM_FadefxFrame)->Unit(benchmark::kMicrosecond);

// ---- driftfx passes ----

void BM_LoadImagesAndSeed(benchmark::State& state)
{
    fxtest::TempDir folder;
    char previous[4096];
    // The order of these tests matters: nothing is written unless the folder exists, and getcwd
    // has to store the old working folder before chdir leaves it.
    if (folder.path().empty() || !fxbench::write_drift_pictures(folder.path())
        || getcwd(previous, sizeof previous) == nullptr || chdir(folder.path().c_str()) != 0) {
        state.SkipWithError("cannot prepare the pictures");
        return;
    }
    for (auto _ : state) {
        load_images_and_seed();
        // Freeing the surfaces is kept off the clock, so only the load is measured. Without it,
        // each iteration would leak the set of pictures it had loaded.
        state.PauseTiming();
        for (SDL_Surface*& picture : source_images) {
            SDL_FreeSurface(picture);
            // source_images is shared with the other driftfx benchmarks, so no slot may keep a
            // pointer to a freed surface.
            picture = nullptr;
        }
        state.ResumeTiming();
    }
    // The working folder belongs to the whole process, so the benchmarks that run after this one
    // would otherwise inherit the temporary folder.
    if (chdir(previous) != 0)
        state.SkipWithError("cannot return to the working folder");
}
BENCHMARK(BM_LoadImagesAndSeed)->Unit(benchmark::kMillisecond);

void BM_SmoothAndDrift(benchmark::State& state)
{
    fxbench::drift_setup();
    for (auto _ : state)
        smooth_and_drift();
    fxbench::drift_teardown();
}
BENCHMARK(BM_SmoothAndDrift)->Unit(benchmark::kMicrosecond);

void BM_BlendInImage(benchmark::State& state)
{
    fxbench::drift_setup();
    int k = 0;
    for (auto _ : state) {
        blend_in_image(source_images[k]);
        // Takes the pictures in turn, so the result covers the whole set. The index wraps from
        // kSourceImages - 1 back to 0 and stays in range for any number of iterations.
        k = (k + 1) % kSourceImages;
    }
    fxbench::drift_teardown();
}
BENCHMARK(BM_BlendInImage)->Unit(benchmark::kMicrosecond);

void BM_PresentCanvas(benchmark::State& state)
{
    fxbench::drift_setup();
    for (auto _ : state)
        present_canvas(screen);
    fxbench::drift_teardown();
}
BENCHMARK(BM_PresentCanvas)->Unit(benchmark::kMicrosecond);

void BM_DriftfxFrame(benchmark::State& state)
{
    fxbench::drift_setup();
    for (auto _ : state)
        fxbench::drift_frame();
    fxbench::drift_teardown();
}
BENCHMARK(BM_DriftfxFrame)->Unit(benchmark::kMicrosecond);

// ---- font and text ----

// build/run/font.mxf when the build made one, else a generated 8 x 10 font.
struct FontFile {
    // A member and not a local of the constructor, so that the folder lives as long as the path
    // that may point into it. Keep the FontFile in scope while its path is in use.
    fxtest::TempDir folder;
    std::string path;
    FontFile()
    {
        path = FX_RUN_DIR "/font.mxf";
        if (access(path.c_str(), R_OK) != 0) {
            path = folder.path() + "/font.mxf";
            fxbench::write_test_font(path);
        }
    }
};

void BM_FontLoad(benchmark::State& state)
{
    FontFile file;
    for (auto _ : state) {
        BitmapFont* font = font_load(file.path.c_str());
        if (font == nullptr) {
            state.SkipWithError("font did not load");
            // SkipWithError only marks the run as failed; the loop has to be left by hand, before
            // font_free is reached with a null font.
            break;
        }
        state.PauseTiming();
        font_free(font);
        state.ResumeTiming();
    }
    // Names the font that was measured, since times for the built font and for the generated one
    // cannot be compared.
    state.SetLabel(file.path);
}
BENCHMARK(BM_FontLoad)->Unit(benchmark::kMicrosecond);

// Shared body of the text benchmarks: times draw_text alone, with the font loaded, the screen made
// and the colour mapped to the screen's format beforehand. Each iteration draws over the same
// spot.
void draw_message(benchmark::State& state, const char* text, Uint8 r, Uint8 g, Uint8 b)
{
    FontFile file;
    BitmapFont* font = font_load(file.path.c_str());
    SDL_Surface* s = fxbench::make_screen(kDriftWidth, kDriftHeight);
    if (font == nullptr || s == nullptr) {
        state.SkipWithError("no font or screen");
    } else {
        const Uint32 colour = SDL_MapRGB(s->format, r, g, b);
        for (auto _ : state)
            benchmark::DoNotOptimize(draw_text(s, font, 10, 10, colour, text));
    }
    SDL_FreeSurface(s);
    font_free(font);
}

void BM_DrawText_Loading(benchmark::State& state)
{
    draw_message(state, "Loading...", 255, 0, 0);
}
BENCHMARK(BM_DrawText_Loading)->Unit(benchmark::kMicrosecond);

void BM_DrawText_SnapShotSaved(benchmark::State& state)
{
    draw_message(state, "Snap Shot Saved.", 255, 255, 255);
}
BENCHMARK(BM_DrawText_SnapShotSaved)->Unit(benchmark::kMicrosecond);

// ---- plain loops, and each frame side by side with its plain loop ----

void BM_PlainFadefxFrame(benchmark::State& state)
{
    fxbench::FaderScene scene;
    fxbench::fader_setup(&scene);
    // Needs the scene already set up, because the plain loop takes its starting data from it.
    fxbench::plain_fader_setup(scene);
    for (auto _ : state)
        fxbench::plain_fader_frame();
    fxbench::fader_teardown(&scene);
}
BENCHMARK(BM_PlainFadefxFrame)->Unit(benchmark::kMicrosecond);

void BM_PlainDriftfxFrame(benchmark::State& state)
{
    fxbench::plain_drift_setup();
    for (auto _ : state)
        fxbench::plain_drift_frame();
}
BENCHMARK(BM_PlainDriftfxFrame)->Unit(benchmark::kMicrosecond);

struct Comparison {
    const char* program;
    const char* other;  // what the frame is set beside
    double frame_us = 0;
    double other_us = 0;
};
// Outlives the single benchmark calls: side_by_side fills it and main prints it once all have run.
std::vector<Comparison> comparisons;

// Takes its argument by value, so sorting leaves the caller's samples in order. An even count
// gives the upper of the two middle values: {1, 2, 3, 4} gives v[2] = 3. No samples give 0.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

// CPU time of this thread in microseconds: steadier than wall time on a
// machine that other work shares.
double thread_cpu_us()
{
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

// Alternates one program frame and one frame of the other kind (the plain
// loop, or the separate passes) per iteration, so both see the same machine
// state; reports the median CPU time of each and their ratio.
template <typename Frame, typename Plain>
void side_by_side(benchmark::State& state, const char* program, const char* other, Frame frame, Plain plain)
{
    std::vector<double> frame_us, other_us;
    for (auto _ : state) {
        const double t0 = thread_cpu_us();
        frame();
        // One reading both ends the first span and starts the second, so no time falls between the
        // two.
        const double t1 = thread_cpu_us();
        plain();
        const double t2 = thread_cpu_us();
        frame_us.push_back(t1 - t0);
        other_us.push_back(t2 - t1);
    }
    Comparison c{program, other, median(frame_us), median(other_us)};
    // The benchmark's own time per iteration covers both frames together; these counters hold them
    // apart.
    state.counters["frame_us"] = c.frame_us;
    state.counters["other_us"] = c.other_us;
    // Below 1 the program's frame is the cheaper one: 50 us beside 200 us gives 0.25. A zero
    // median on the other side gives 0 and not a division by zero.
    state.counters["ratio"] = c.other_us > 0 ? c.frame_us / c.other_us : 0.0;
    // Google Benchmark calls a benchmark more than once while it settles the
    // iteration count; the last call is the measured one.
    auto same = [&c](const Comparison& earlier) {
        return std::strcmp(earlier.program, c.program) == 0 && std::strcmp(earlier.other, c.other) == 0;
    };
    // An entry is identified by the text of both names, as one program appears once against the
    // plain loop and once against the separate passes.
    comparisons.erase(std::remove_if(comparisons.begin(), comparisons.end(), same), comparisons.end());
    comparisons.push_back(c);
}

void BM_FadefxFrameVsPlain(benchmark::State& state)
{
    fxbench::FaderScene scene;
    fxbench::fader_setup(&scene);
    fxbench::plain_fader_setup(scene);
    side_by_side(state, "fadefx", "plain loop", [&scene] { fxbench::fader_frame(&scene); },
                 [] { fxbench::plain_fader_frame(); });
    fxbench::fader_teardown(&scene);
}
// A longer minimum time gives the medians more samples to settle on.
BENCHMARK(BM_FadefxFrameVsPlain)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

void BM_DriftfxFrameVsPlain(benchmark::State& state)
{
    fxbench::drift_setup();
    fxbench::plain_drift_setup();
    side_by_side(state, "driftfx", "plain loop", [] { fxbench::drift_frame(); }, [] { fxbench::plain_drift_frame(); });
    fxbench::drift_teardown();
}
BENCHMARK(BM_DriftfxFrameVsPlain)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

// Each frame side by side with the same frame by the separate passes, as the
// programs made it before their frames became one pass.
void BM_FadefxFrameVsPasses(benchmark::State& state)
{
    // Two scenes, so that each way of making the frame advances its own state and neither
    // continues from the other's result.
    fxbench::FaderScene scene, passes;
    fxbench::fader_setup(&scene);
    fxbench::fader_setup(&passes);
    side_by_side(state, "fadefx", "separate passes", [&scene] { fxbench::fader_frame(&scene); },
                 [&passes] { fxbench::fader_passes_frame(&passes); });
    fxbench::fader_teardown(&scene);
    fxbench::fader_teardown(&passes);
}
BENCHMARK(BM_FadefxFrameVsPasses)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

void BM_DriftfxFrameVsPasses(benchmark::State& state)
{
    fxbench::drift_setup();
    // Neither call takes a scene, so the one drift_setup serves both.
    side_by_side(state, "driftfx", "separate passes", [] { fxbench::drift_frame(); },
                 [] { fxbench::drift_passes_frame(); });
    fxbench::drift_teardown();
}
BENCHMARK(BM_DriftfxFrameVsPasses)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    // Initialize has removed the flags it knows from argv; whatever is left over ends the program
    // before anything runs.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Stays empty when a filter on the command line selects none of the side-by-side benchmarks,
    // and then no table is printed.
    if (!comparisons.empty()) {
        std::printf("\nWhole frame vs the same frame another way (median CPU time of alternating runs):\n");
        for (const Comparison& c : comparisons)
            std::printf("  %-8s frame %9.1f us   %-15s %9.1f us   ratio %.2f\n", c.program, c.frame_us, c.other,
                        c.other_us, c.other_us > 0 ? c.frame_us / c.other_us : 0.0);
    }
    return 0;
}
