// recorder: renders frames of fadefx or driftfx without a window, with the
// programs' own passes, into numbered PNG files and one animated GIF.
//
//   recorder fadefx|driftfx [--frames N] [--seed S] [--out DIR] [--picture FILE] [--rate FPS]
//
// It runs in the folder that holds the pictures (img1.bmp .. img4.bmp for
// driftfx, quenbrel.bmp or --picture for fadefx). driftfx's random generator
// is seeded with S where the program seeds it with the clock: the link
// option -Wl,--wrap=time hands the passes a clock that reads S, so frame k
// equals frame k of the program started at time S. The screens are 16-bit
// 5-6-5 surfaces, as the programs get them.
#include <SDL.h>
#include <gif_lib.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "frames.h"
#include "image.h"

namespace {

constexpr int kDefaultFrames = 90;
constexpr int kMaxFrames = 10000;
constexpr int kDefaultRate = 30;

// What the command line leaves out keeps these defaults, except out, whose default depends on the
// effect and is built in parse_options.
struct Options {
    std::string effect;
    int frames = kDefaultFrames;
    long long seed = 1;
    std::string out;
    std::string picture = "quenbrel.bmp";
    int rate = kDefaultRate;
};

// file is null before gif_open, after a failed gif_open and after gif_close; main relies on this
// to know whether there is something to close. delay_cs is the time per frame in hundredths of a
// second.
struct GifWriter {
    GifFileType* file = nullptr;
    int delay_cs = 3;
};

void usage()
{
    std::fprintf(stderr,
                 "usage: recorder fadefx|driftfx [--frames N] [--seed S] [--out DIR] [--picture FILE] [--rate FPS]\n"
                 "  --frames N      frames to record, 1 to %d (default %d)\n"
                 "  --seed S        driftfx's random seed, the time the program would read (default 1)\n"
                 "  --out DIR       folder for frame0001.png ... and EFFECT.gif (default recording-EFFECT)\n"
                 "  --picture FILE  fadefx's picture (default quenbrel.bmp)\n"
                 "  --rate FPS      the GIF's speed, 1 to 100 frames a second (default %d)\n",
                 kMaxFrames, kDefaultFrames, kDefaultRate);
}

// Accepts text only if the whole of it is a decimal number from low to high; otherwise *value
// stays untouched. An empty text leaves end at its start, and "12x" leaves end at the x. errno has
// to be cleared first, since strtoll sets it on overflow but does not reset it on success.
bool parse_number(const char* text, long long low, long long high, long long* value)
{
    char* end = nullptr;
    errno = 0;
    const long long v = std::strtoll(text, &end, 10);
    if (errno != 0 || end == text || *end != 0 || v < low || v > high)
        return false;
    *value = v;
    return true;
}

bool parse_options(int argc, char** argv, Options* options)
{
    if (argc < 2)
        return false;
    options->effect = argv[1];
    if (options->effect != "fadefx" && options->effect != "driftfx")
        return false;
    options->out = "recording-" + options->effect;
    // Options come as name and value pairs, so a last name without a value is refused. A repeated
    // option takes its last value.
    for (int i = 2; i < argc; i += 2) {
        const std::string name = argv[i];
        if (i + 1 >= argc)
            return false;
        const char* value = argv[i + 1];
        long long number = 0;
        // A number out of range makes its own condition false and matches no later name, so
        // "--frames 0" ends in the final else and is refused.
        if (name == "--frames" && parse_number(value, 1, kMaxFrames, &number))
            options->frames = static_cast<int>(number);
        else if (name == "--seed" && parse_number(value, 0, 0xFFFFFFFFLL, &number))
            options->seed = number;
        else if (name == "--rate" && parse_number(value, 1, 100, &number))
            options->rate = static_cast<int>(number);
        else if (name == "--out" && *value != 0)
            options->out = value;
        else if (name == "--picture" && *value != 0)
            options->picture = value;
        else
            return false;
    }
    return true;
}

bool write_frame(const std::string& path, const fxtest::Picture& frame)
{
    std::string error;
    if (fxtest::write_png(path, frame, &error))
        return true;
    std::fprintf(stderr, "recorder: cannot write %s: %s\n", path.c_str(), error.c_str());
    return false;
}

bool gif_open(GifWriter* gif, const std::string& path, int w, int h, int rate)
{
    int error = 0;
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    gif->file = fd < 0 ? nullptr : EGifOpenFileHandle(fd, &error);
    if (gif->file == nullptr) {
        // giflib was not called when open failed, so its error code is filled in by hand. When
        // open worked but giflib failed, the descriptor still belongs to this function and is
        // closed here; after success, EGifCloseFile closes it.
        if (fd < 0)
            error = E_GIF_ERR_OPEN_FAILED;
        else
            close(fd);
        std::fprintf(stderr, "recorder: cannot write %s: %s\n", path.c_str(), GifErrorString(error));
        return false;
    }
    // Rounds 100 / rate to the nearest hundredth: rate 30 gives 115 / 30 = 3, and rate 100 gives
    // 150 / 100 = 1. With rates limited to 1 to 100 the delay never reaches 0. The real speed can
    // differ a little, as 3 hundredths is about 33 frames a second.
    gif->delay_cs = (100 + rate / 2) / rate;
    // Selects GIF89a, which the extensions need. It comes before the screen descriptor because
    // that call writes the version stamp.
    EGifSetGifVersion(gif->file, true);
    // Loops for ever (the NETSCAPE2.0 application extension).
    const unsigned char loop[3] = {1, 0, 0};
    // The calls run in file order and stop at the first failure. There is no global palette
    // (nullptr), since gif_add gives each image its own.
    if (EGifPutScreenDesc(gif->file, w, h, 8, 0, nullptr) == GIF_ERROR
        || EGifPutExtensionLeader(gif->file, APPLICATION_EXT_FUNC_CODE) == GIF_ERROR
        || EGifPutExtensionBlock(gif->file, 11, "NETSCAPE2.0") == GIF_ERROR
        || EGifPutExtensionBlock(gif->file, 3, loop) == GIF_ERROR
        || EGifPutExtensionTrailer(gif->file) == GIF_ERROR) {
        // The message is printed before the close, which frees the structure that holds Error.
        std::fprintf(stderr, "recorder: cannot write %s: %s\n", path.c_str(), GifErrorString(gif->file->Error));
        EGifCloseFile(gif->file, &error);
        gif->file = nullptr;
        return false;
    }
    return true;
}

// Each frame gets its own 256-colour palette, chosen by giflib's quantizer.
bool gif_add(GifWriter* gif, const fxtest::Picture& frame)
{
    // The quantizer takes the channels as three separate planes, so the frame is split first;
    // indices receives one palette entry per pixel.
    const size_t count = static_cast<size_t>(frame.w) * frame.h;
    std::vector<GifByteType> red(count), green(count), blue(count), indices(count);
    for (size_t i = 0; i < count; ++i) {
        red[i] = frame.pixels[i].r;
        green[i] = frame.pixels[i].g;
        blue[i] = frame.pixels[i].b;
    }
    GifColorType colours[256];
    int size = 256;
    if (GifQuantizeBuffer(static_cast<unsigned>(frame.w), static_cast<unsigned>(frame.h), &size, red.data(),
                          green.data(), blue.data(), indices.data(), colours) == GIF_ERROR)
        return false;
    // The map has 256 entries even if the quantizer returned a smaller size, because
    // GifMakeMapObject accepts only powers of two.
    ColorMapObject* map = GifMakeMapObject(256, colours);
    if (map == nullptr)
        return false;
    GraphicsControlBlock control;
    std::memset(&control, 0, sizeof control);
    // Each image covers the whole screen, so nothing has to be cleared between frames.
    control.DisposalMode = DISPOSE_DO_NOT;
    control.DelayTime = gif->delay_cs;
    control.TransparentColor = NO_TRANSPARENT_COLOR;
    GifByteType extension[4];
    EGifGCBToExtension(&control, extension);
    // The control block applies to the image that follows it, so it is written before the image
    // descriptor.
    bool ok = EGifPutExtension(gif->file, GRAPHICS_EXT_FUNC_CODE, 4, extension) != GIF_ERROR
              && EGifPutImageDesc(gif->file, 0, 0, frame.w, frame.h, false, map) != GIF_ERROR;
    for (int y = 0; ok && y < frame.h; ++y)
        ok = EGifPutLine(gif->file, &indices[static_cast<size_t>(y) * frame.w], frame.w) != GIF_ERROR;
    // Reached after a failed write too. The descriptor call made its own copy of the map, so this
    // one is freed here.
    GifFreeMapObject(map);
    return ok;
}

// Closing writes the end of the GIF, so a failure here means an incomplete file. file becomes null
// either way, and must not be null on entry.
bool gif_close(GifWriter* gif)
{
    int error = 0;
    const bool ok = EGifCloseFile(gif->file, &error) != GIF_ERROR;
    gif->file = nullptr;
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    if (!parse_options(argc, argv, &options)) {
        usage();
        return 2;
    }
    const bool fader = options.effect == "fadefx";
    EffectRun effect;
    std::string failure;
    if (!effect_start(options.effect, options.seed, options.picture, &effect, &failure)) {
        std::fprintf(stderr, "recorder: %s\n", failure.c_str());
        // A failed start may already have made a surface or loaded pictures, so the run is
        // released here as well.
        effect_finish(&effect);
        return 1;
    }
    std::error_code error;
    std::filesystem::create_directories(options.out, error);
    // The error code is tested, not the return value, which is also false when the folder already
    // exists.
    if (error) {
        std::fprintf(stderr, "recorder: cannot make %s: %s\n", options.out.c_str(), error.message().c_str());
        effect_finish(&effect);
        return 1;
    }

    const std::string gif_path = options.out + "/" + options.effect + ".gif";
    GifWriter gif;
    bool ok = gif_open(&gif, gif_path, effect.screen->w, effect.screen->h, options.rate);
    fxtest::Picture frame;
    // Stepping comes before reading, so frame0001.png shows the first drawn frame, not the state
    // effect_start left. The first failure ends the loop.
    for (int k = 1; ok && k <= options.frames; ++k) {
        effect_step(&effect);
        effect_frame(effect, &frame);
        char name[32];
        // %04d is a minimum width: frame 10000 gets five digits and still fits in name.
        std::snprintf(name, sizeof name, "/frame%04d.png", k);
        ok = write_frame(options.out + name, frame) && gif_add(&gif, frame);
    }
    // Also closes the GIF after a failed frame; a GIF that never opened has a null file and is
    // skipped.
    if (gif.file != nullptr && !gif_close(&gif))
        ok = false;
    effect_finish(&effect);
    if (!ok) {
        std::fprintf(stderr, "recorder: the recording in %s is incomplete\n", options.out.c_str());
        return 1;
    }
    // The seed is shown for driftfx only. The temporary string behind c_str() lives until the
    // printf call has finished.
    std::printf("%d frames of %s%s: %s/frame0001.png .. frame%04d.png and %s\n", options.frames,
                options.effect.c_str(), fader ? "" : (" (seed " + std::to_string(options.seed) + ")").c_str(),
                options.out.c_str(), options.frames, gif_path.c_str());
    return 0;
}
