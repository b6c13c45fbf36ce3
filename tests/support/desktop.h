// Helpers for tests of the programs on a desktop: an X server of the test's
// own, screenshots, PNG files.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "image.h"

namespace fxtest {

// Whether a program of that name is on the PATH.
bool on_path(const char* program);

// An X server of our own (Xvfb), on a display number it picks itself, with
// one screen of the given size and depth. It must not reset when its last
// client leaves: SDL probes the display with a connection of its own before
// it opens the one it keeps, and a connection made during a reset fails.
struct Xvfb {
    pid_t pid = -1;
    std::string display;  // ":N"

    bool start(const std::string& screen = "640x480x24");
    ~Xvfb();
};


// Runs the shell command with DISPLAY set; true when it ends with status 0.
bool on_display(const std::string& display, const std::string& command);

// A screenshot of the X window (an id, or "root") into a PNG file, by
// ImageMagick's import.
bool screenshot(const std::string& display, const std::string& window, Picture* picture);

// Checks the condition every 50 ms until it holds (true) or the seconds
// have passed (false).
bool wait_until(const std::function<bool()>& condition, double seconds = 20);

} // namespace fxtest
