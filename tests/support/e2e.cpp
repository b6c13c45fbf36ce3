#include "e2e.h"

#include <fcntl.h>
#include <gtest/gtest.h>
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

TempDir::TempDir()
{
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/fxtest.XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back(0);
    if (mkdtemp(buffer.data()) == nullptr)
        std::abort();
    path_ = buffer.data();
}

TempDir::~TempDir()
{
    std::error_code ignored;
    // Folders a test made unreadable or unwritable must still go.
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored))
        std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
}

namespace {

std::string slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

RunResult run_program(const std::string& program, const std::vector<std::string>& args,
                      const std::string& folder, const std::map<std::string, std::string>& env)
{
    const std::string log_path = folder + "/.fxhook.log";
    const std::string out_path = folder + "/.stdout";
    const std::string err_path = folder + "/.stderr";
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
    vars["LD_PRELOAD"] = vars.count("LD_PRELOAD") && !vars["LD_PRELOAD"].empty()
                             ? vars["LD_PRELOAD"] + ":" + preload
                             : preload;
#ifdef FX_ASAN_RUNTIME
    // A sanitized program wants the ASan runtime ahead of every other library.
    vars["LD_PRELOAD"] = std::string(FX_ASAN_RUNTIME) + ":" + vars["LD_PRELOAD"];
    vars["ASAN_OPTIONS"] = "detect_leaks=1:abort_on_error=0:exitcode=86";
    vars["UBSAN_OPTIONS"] = "print_stacktrace=1:halt_on_error=1:exitcode=86";
    vars["LSAN_OPTIONS"] = std::string("exitcode=86:suppressions=") + FX_LSAN_SUPPRESSIONS;
#endif
    for (const auto& [key, value] : env)
        vars[key] = value;
    std::vector<std::string> argv_strings = program_command(program, args, &vars);

    std::vector<std::string> env_strings;
    for (const auto& [key, value] : vars)
        env_strings.push_back(key + "=" + value);
    std::vector<char*> envp;
    for (std::string& s : env_strings)
        envp.push_back(s.data());
    envp.push_back(nullptr);

    std::vector<char*> argv;
    for (std::string& s : argv_strings)
        argv.push_back(s.data());
    argv.push_back(nullptr);

    RunResult result;
    const pid_t pid = fork();
    if (pid == 0) {
        const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int in = open("/dev/null", O_RDONLY);
        if (out < 0 || err < 0 || in < 0 || chdir(folder.c_str()) != 0)
            _exit(96);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        execve(argv[0], argv.data(), envp.data());
        _exit(95);
    }
    int status = 0;
    waitpid(pid, &status, 0);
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

std::string shell_command(const std::string& program)
{
    std::string line;
    for (const std::string& word : program_command(program, {})) {
        line += line.empty() ? "'" : " '";
        for (char c : word)
            line += c == '\'' ? std::string("'\\''") : std::string(1, c);
        line += "'";
    }
    return line;
}

std::vector<std::string> lines_with(const std::vector<std::string>& log, const std::string& prefix)
{
    std::vector<std::string> found;
    for (const std::string& line : log)
        if (line.compare(0, prefix.size(), prefix) == 0)
            found.push_back(line);
    return found;
}

std::vector<std::string> log_tail(const std::vector<std::string>& log, std::size_t n)
{
    return std::vector<std::string>(log.end() - static_cast<long>(std::min(n, log.size())), log.end());
}

std::uint16_t Dump::pixel16(int x, int y) const
{
    const std::size_t at = static_cast<std::size_t>(y) * pitch + static_cast<std::size_t>(x) * 2;
    std::uint16_t v;
    std::memcpy(&v, bytes.data() + at, 2);
    return v;
}

bool read_dump(const std::string& path, Dump* dump)
{
    const std::vector<std::uint8_t> data = read_file(path);
    if (data.size() < 16)
        return false;
    std::uint32_t header[4];
    std::memcpy(header, data.data(), sizeof header);
    dump->w = static_cast<int>(header[0]);
    dump->h = static_cast<int>(header[1]);
    dump->bpp = static_cast<int>(header[2]);
    dump->pitch = static_cast<int>(header[3]);
    dump->bytes.assign(data.begin() + 16, data.end());
    return dump->bytes.size() == static_cast<std::size_t>(dump->pitch) * dump->h;
}

std::vector<std::uint8_t> read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_file(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

namespace {

void put32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

void put16(std::vector<std::uint8_t>& out, std::uint16_t v)
{
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

} // namespace

std::vector<std::uint8_t> bmp24(int w, int h, const std::function<Rgb(int, int)>& colour)
{
    const std::uint32_t row = (static_cast<std::uint32_t>(w) * 3 + 3) & ~3u;
    const std::uint32_t image = row * static_cast<std::uint32_t>(h);
    std::vector<std::uint8_t> out;
    out.push_back('B');
    out.push_back('M');
    put32(out, 54 + image);
    put32(out, 0);
    put32(out, 54);
    put32(out, 40);
    put32(out, static_cast<std::uint32_t>(w));
    put32(out, static_cast<std::uint32_t>(h));
    put16(out, 1);
    put16(out, 24);
    put32(out, 0);
    put32(out, image);
    put32(out, 2835);
    put32(out, 2835);
    put32(out, 0);
    put32(out, 0);
    for (int y = h - 1; y >= 0; --y) {
        std::size_t start = out.size();
        for (int x = 0; x < w; ++x) {
            const Rgb c = colour(x, y);
            out.push_back(c.b);
            out.push_back(c.g);
            out.push_back(c.r);
        }
        while (out.size() - start < row)
            out.push_back(0);
    }
    return out;
}

std::uint16_t rgb565(std::uint8_t r, std::uint8_t g, std::uint8_t b)
{
    return static_cast<std::uint16_t>((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3));
}

} // namespace fxtest
