/*
 * Runs an X server as a child process and drives programs on it through the shell. Xvfb::start
 * yields the display name that on_display and screenshot take, and the destructor stops the
 * server, so the Xvfb object must outlive every use of its display.
 */
#include "desktop.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "e2e.h"

namespace fxtest {

bool on_path(const char* program)
{
    return std::system((std::string("command -v ") + program + " >/dev/null 2>&1").c_str()) == 0;
}

bool Xvfb::start(const std::string& screen)
{
    int fds[2];
    if (pipe(fds) != 0)
        return false;
    pid = fork();
    if (pid == 0) {
        close(fds[0]);
        const std::string fd = std::to_string(fds[1]);
        const int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-noreset", "-screen", "0", screen.c_str(), "-nolisten", "tcp",
               static_cast<char*>(nullptr));
        _exit(127);
    }
    // With the parent's copy of the write end closed, a server that dies early ends the read below
    // instead of leaving it waiting.
    close(fds[1]);
    char buffer[32] = {};
    ssize_t got = 0;
    // The number may arrive in pieces, so reading goes on to the newline; the last byte of the
    // buffer stays 0 to end the string.
    for (ssize_t n; got < static_cast<ssize_t>(sizeof buffer) - 1
                    && (n = read(fds[0], buffer + got, sizeof buffer - 1 - static_cast<size_t>(got))) > 0;) {
        got += n;
        if (std::strchr(buffer, '\n') != nullptr)
            break;
    }
    close(fds[0]);
    const int number = std::atoi(buffer);
    if (got <= 0 || buffer[0] < '0' || buffer[0] > '9')
        return false;
    display = ":" + std::to_string(number);
    return true;
}

Xvfb::~Xvfb()
{
    if (pid > 0) {
        kill(pid, SIGTERM);
        // Waiting after the signal reaps the child, so no zombie is left.
        waitpid(pid, nullptr, 0);
    }
}

bool on_display(const std::string& display, const std::string& command)
{
    return std::system(("DISPLAY=" + display + " " + command).c_str()) == 0;
}

bool screenshot(const std::string& display, const std::string& window, Picture* picture)
{
    TempDir dir;
    const std::string path = dir.file("shot.png");
    return on_display(display, "import -window " + window + " png24:" + path + " >/dev/null 2>&1")
           && read_png(path, picture);
}

bool wait_until(const std::function<bool()>& condition, double seconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        // The condition is tested before the clock, so it runs at least once even with 0 seconds.
        if (condition())
            return true;
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

} // namespace fxtest
