// Helpers for tests that run the real programs with the preloaded hook.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "bmp.h"
#include "files.h"
#include "handheld.h"
#include "input.h"
#include "pictures.h"
#include "surfaces.h"

namespace fxtest {

struct RunResult {
    int status = -1;   // exit status, or 128 + signal
    std::string out;   // standard output
    std::string err;   // standard error
    std::vector<std::string> log;  // the hook's log lines
    // The program's peak resident memory (wait4). It counts the copy of the
    // test process that the program was forked from, whose resident size
    // at the fork is start_kb.
    long peak_kb = 0;
    long start_kb = 0;
    double cpu_seconds = 0;        // the program's user and system time
};

// Runs the program in the folder with the hook preloaded, the hook's log in
// that folder and the extra environment on top of the inherited one.
// FXHOOK_*, SDL_VIDEODRIVER=dummy and FX_FPS=0 (no frame pacing in desktop
// builds) are set unless env overrides them. A non-zero address_limit caps
// the program's address space in bytes (RLIMIT_AS); in the sanitizer build,
// whose runtime reserves far more address space than that, it caps each
// allocation instead (ASan's max_allocation_size_mb).
RunResult run_program(const std::string& program, const std::vector<std::string>& args,
                      const std::string& folder, const std::map<std::string, std::string>& env = {},
                      std::uint64_t address_limit = 0);

// The words that start a program of this build with the arguments: in a
// cross build the emulator's words come first (FX_EMULATOR), and a preload
// list in env moves from env to the emulator's -E option so that it reaches
// the emulated program's loader, not the emulator's own.
std::vector<std::string> program_command(const std::string& program, const std::vector<std::string>& args,
                                         std::map<std::string, std::string>* env = nullptr);

// Whether this is a cross build whose programs run under an emulator.
bool emulated_build();

// The same words as one line for the shell, each quoted.
std::string shell_command(const std::string& program);

// The log lines that start with the prefix.
std::vector<std::string> lines_with(const std::vector<std::string>& log, const std::string& prefix);

// The last n log lines (all of them when there are fewer).
std::vector<std::string> log_tail(const std::vector<std::string>& log, std::size_t n);

// Fails the test when a file of before is gone from the folder or changed.
void expect_kept(const Files& before, const std::string& folder, const std::string& what);

} // namespace fxtest
