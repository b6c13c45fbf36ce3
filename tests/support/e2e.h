// Helpers for tests that run the real programs with the preloaded hook.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace fxtest {

// A fresh folder below $TMPDIR (or /tmp), removed with everything in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

struct RunResult {
    int status = -1;   // exit status, or 128 + signal
    std::string out;   // standard output
    std::string err;   // standard error
    std::vector<std::string> log;  // the hook's log lines
};

// Runs the program in the folder with the hook preloaded, the hook's log in
// that folder and the extra environment on top of the inherited one.
// FXHOOK_*, SDL_VIDEODRIVER=dummy and FX_FPS=0 (no frame pacing in desktop
// builds) are set unless env overrides them.
RunResult run_program(const std::string& program, const std::vector<std::string>& args,
                      const std::string& folder, const std::map<std::string, std::string>& env = {});

// The words that start a program of this build with the arguments: in a
// cross build the emulator's words come first (FX_EMULATOR), and a preload
// list in env moves from env to the emulator's -E option so that it reaches
// the emulated program's loader, not the emulator's own.
std::vector<std::string> program_command(const std::string& program, const std::vector<std::string>& args,
                                         std::map<std::string, std::string>* env = nullptr);

// The same words as one line for the shell, each quoted.
std::string shell_command(const std::string& program);

// The log lines that start with the prefix.
std::vector<std::string> lines_with(const std::vector<std::string>& log, const std::string& prefix);

// The last n log lines (all of them when there are fewer).
std::vector<std::string> log_tail(const std::vector<std::string>& log, std::size_t n);

// A screen dump written by the hook at an update.
struct Dump {
    int w = 0, h = 0, bpp = 0, pitch = 0;
    std::vector<std::uint8_t> bytes;
    std::uint16_t pixel16(int x, int y) const;
};
bool read_dump(const std::string& path, Dump* dump);

// Whole-file helpers.
std::vector<std::uint8_t> read_file(const std::string& path);
void write_file(const std::string& path, const std::vector<std::uint8_t>& bytes);

struct Rgb {
    std::uint8_t r, g, b;
    bool operator==(const Rgb&) const = default;
};

// A 24-bit bottom-up Windows BMP, written byte by byte without SDL.
std::vector<std::uint8_t> bmp24(int w, int h, const std::function<Rgb(int, int)>& colour);

// The 16-bit 5-6-5 value of a colour (the top bits of each channel).
std::uint16_t rgb565(std::uint8_t r, std::uint8_t g, std::uint8_t b);

} // namespace fxtest
