/*
 * Runs a program under test as a child process and collects its exit status, output, hook log,
 * memory and CPU time. run_program builds the environment, lets program_command put an emulator in
 * front where the build has one, then forks, waits and reads the result back from files in the
 * given folder. The remaining functions quote that command for a shell, pick lines out of a log
 * and check that files survived a run.
 */
#include "e2e.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

extern char** environ;

namespace fxtest {

namespace {

// A file that cannot be opened gives an empty string, so a program that wrote no log simply has no
// log lines.
std::string slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

RunResult run_program(const std::string& program, const std::vector<std::string>& args,
                      const std::string& folder, const std::map<std::string, std::string>& env,
                      std::uint64_t address_limit)
{
    const std::string log_path = folder + "/.fxhook.log";
    const std::string out_path = folder + "/.stdout";
    const std::string err_path = folder + "/.stderr";
    // A log left by an earlier run in the same folder would otherwise be read as this one's.
    std::remove(log_path.c_str());

    std::map<std::string, std::string> vars;
    for (char** e = environ; *e != nullptr; ++e) {
        const char* eq = std::strchr(*e, '=');
        if (eq != nullptr)
            vars[std::string(*e, static_cast<size_t>(eq - *e))] = eq + 1;
    }
    vars["SDL_VIDEODRIVER"] = "dummy";
    vars["SDL_AUDIODRIVER"] = "dummy";
    vars["FX_FPS"] = "0";  // desktop builds: unpaced, as on the handheld
    vars["FXHOOK_LOG"] = log_path;
    const std::string preload = FX_HOOK_LIBRARY;
    // The hook library goes after whatever the caller's environment already preloads.
    vars["LD_PRELOAD"] = vars.count("LD_PRELOAD") && !vars["LD_PRELOAD"].empty()
                             ? vars["LD_PRELOAD"] + ":" + preload
                             : preload;
#ifdef FX_ASAN_RUNTIME
    // A sanitized program wants the ASan runtime ahead of every other library.
    vars["LD_PRELOAD"] = std::string(FX_ASAN_RUNTIME) + ":" + vars["LD_PRELOAD"];
    // The shared exit code 86 tells a sanitizer's stop from the 95 and 96 that the child below
    // uses when it cannot start the program.
    vars["ASAN_OPTIONS"] = "detect_leaks=1:abort_on_error=0:exitcode=86";
    vars["UBSAN_OPTIONS"] = "print_stacktrace=1:halt_on_error=1:exitcode=86";
    vars["LSAN_OPTIONS"] = std::string("exitcode=86:suppressions=") + FX_LSAN_SUPPRESSIONS;
    // ASan reserves terabytes of address space up front: each allocation is
    // capped instead of the address space.
    if (address_limit != 0)
        vars["ASAN_OPTIONS"] +=
            ":allocator_may_return_null=1:max_allocation_size_mb=" + std::to_string(address_limit >> 20);
    // Zero means that setrlimit is skipped. The cap went into ASAN_OPTIONS in megabytes instead:
    // 67108864 bytes >> 20 is 64.
    const rlim_t address_space = 0;
#else
    const rlim_t address_space = address_limit;
#endif
    // The caller's values come last and win over everything set above; an LD_PRELOAD given here
    // replaces the whole list, hook library included.
    for (const auto& [key, value] : env)
        vars[key] = value;
    // This must come before the environment is flattened into strings, because program_command may
    // take LD_PRELOAD out of vars.
    std::vector<std::string> argv_strings = program_command(program, args, &vars);

    std::vector<std::string> env_strings;
    for (const auto& [key, value] : vars)
        env_strings.push_back(key + "=" + value);
    // execve wants arrays of pointers ended by a null. They point into env_strings and
    // argv_strings, which must not change or grow from here on.
    std::vector<char*> envp;
    for (std::string& s : env_strings)
        envp.push_back(s.data());
    envp.push_back(nullptr);

    std::vector<char*> argv;
    for (std::string& s : argv_strings)
        argv.push_back(s.data());
    argv.push_back(nullptr);

    RunResult result;
    long pages = 0;
    // The second number of statm is the resident size in pages; the first is read and overwritten.
    // 500 pages of 4096 bytes give 2000 kB.
    std::ifstream("/proc/self/statm") >> pages >> pages;
    result.start_kb = pages * (sysconf(_SC_PAGESIZE) / 1024);
    const pid_t pid = fork();
    if (pid == 0) {
        const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int in = open("/dev/null", O_RDONLY);
        const rlimit limit{address_space, address_space};
        // Any failed step of the setup ends the child with 96, through _exit so that it doesn't
        // flush buffers or run exit handlers copied from the test process.
        if (out < 0 || err < 0 || in < 0 || chdir(folder.c_str()) != 0
            || (address_space != 0 && setrlimit(RLIMIT_AS, &limit) != 0))
            _exit(96);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        // execve searches no PATH, so argv[0] must be a path, and a relative one is resolved from
        // folder. It returns only on failure, which gives 95.
        execve(argv[0], argv.data(), envp.data());
        _exit(95);
    }
    int status = 0;
    rusage usage{};
    // wait4 reports the usage of this one child, where getrusage would add up all children waited
    // for so far.
    wait4(pid, &status, 0, &usage);
    result.peak_kb = usage.ru_maxrss;
    result.cpu_seconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
                         + static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    // A death by signal is reported as a shell does it: SIGSEGV, number 11, becomes 139.
    if (WIFEXITED(status))
        result.status = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        result.status = 128 + WTERMSIG(status);
    result.out = slurp(out_path);
    result.err = slurp(err_path);
    // A sanitizer report from the program fails the test that ran it.
    for (const char* marker : {"ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:"})
        if (result.err.find(marker) != std::string::npos)
            ADD_FAILURE() << "sanitizer report from " << program << ":\n" << result.err;
    // ADD_FAILURE above doesn't return, so the log is still read and the files removed after a
    // sanitizer report.
    std::istringstream log(slurp(log_path));
    for (std::string line; std::getline(log, line);)
        result.log.push_back(line);
    std::remove(log_path.c_str());
    std::remove(out_path.c_str());
    std::remove(err_path.c_str());
    return result;
}

std::vector<std::string> program_command(const std::string& program, const std::vector<std::string>& args,
                                         std::map<std::string, std::string>* env)
{
    std::vector<std::string> words;
#ifdef FX_EMULATOR
    words = {FX_EMULATOR};
    // The emulator gets the preload list as an option for the program it runs, and the entry is
    // erased so that the emulator itself doesn't start with it. With a null env nothing is passed
    // on.
    if (env != nullptr && env->count("LD_PRELOAD")) {
        words.push_back("-E");
        words.push_back("LD_PRELOAD=" + (*env)["LD_PRELOAD"]);
        env->erase("LD_PRELOAD");
    }
#else
    (void)env;
#endif
    words.push_back(program);
    words.insert(words.end(), args.begin(), args.end());
    return words;
}

bool emulated_build()
{
#ifdef FX_EMULATOR
    return true;
#else
    return false;
#endif
}

std::string shell_command(const std::string& program)
{
    std::string line;
    for (const std::string& word : program_command(program, {})) {
        line += line.empty() ? "'" : " '";
        // A quote can't stand inside single quotes, so it closes them, adds an escaped quote and
        // opens them again: it's becomes 'it'\''s'.
        for (char c : word)
            line += c == '\'' ? std::string("'\\''") : std::string(1, c);
        line += "'";
    }
    return line;
}

std::vector<std::string> lines_with(const std::vector<std::string>& log, const std::string& prefix)
{
    std::vector<std::string> found;
    // Order is kept; a line shorter than the prefix doesn't match, and an empty prefix matches
    // every line.
    for (const std::string& line : log)
        if (line.compare(0, prefix.size(), prefix) == 0)
            found.push_back(line);
    return found;
}

std::vector<std::string> log_tail(const std::vector<std::string>& log, std::size_t n)
{
    // The min keeps the start inside the log: asking for 5 of 3 lines returns all 3.
    return std::vector<std::string>(log.end() - static_cast<long>(std::min(n, log.size())), log.end());
}

void expect_kept(const Files& before, const std::string& folder, const std::string& what)
{
    for (const auto& [name, bytes] : before) {
        const std::string path = folder + "/" + name;
        struct stat info{};
        // ASSERT_EQ leaves the function at the first missing file, so later ones go unchecked,
        // while changed contents are reported file by file. lstat doesn't follow links, so a
        // dangling link counts as present. Files added since before are not noticed.
        ASSERT_EQ(lstat(path.c_str(), &info), 0) << what << ": " << name << " was removed";
        EXPECT_TRUE(read_file(path) == bytes) << what << ": " << name << " changed";
    }
}

} // namespace fxtest
