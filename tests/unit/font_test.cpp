#include "font.h"
#include "text.h"

#include "e2e.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <malloc.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::string kRefusal = "Error invalid font file format!\n";

// A file of little-endian 32-bit items, then any extra raw bytes.
std::vector<std::uint8_t> items(const std::vector<Sint32>& values, const std::vector<std::uint8_t>& extra = {})
{
    std::vector<std::uint8_t> bytes;
    for (Sint32 v : values)
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<std::uint8_t>(static_cast<Uint32>(v) >> (8 * i)));
    bytes.insert(bytes.end(), extra.begin(), extra.end());
    return bytes;
}

std::string slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs f with standard output and standard error going to files, and gives
// what each received.
template <class F>
void capture(const fxtest::TempDir& dir, std::string* out, std::string* err, F f)
{
    std::fflush(stdout);
    std::fflush(stderr);
    const int saved_out = dup(1);
    const int saved_err = dup(2);
    const int to_out = open(dir.file("stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int to_err = open(dir.file("stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(to_out, 1);
    dup2(to_err, 2);
    f();
    std::fflush(stdout);
    std::fflush(stderr);
    dup2(saved_out, 1);
    dup2(saved_err, 2);
    close(to_out);
    close(to_err);
    close(saved_out);
    close(saved_err);
    *out = slurp(dir.file("stdout"));
    *err = slurp(dir.file("stderr"));
}

struct FileCase {
    const char* name;
    std::vector<std::uint8_t> bytes;
    bool accepted;
    Sint32 width = 0;
    Sint32 height = 0;
    Sint32 every_cell = 0;  // the value every cell must hold
};

void PrintTo(const FileCase& c, std::ostream* os)
{
    *os << c.name;
}

class FontFile : public ::testing::TestWithParam<FileCase> {};

// Each file loads into the expected font, or is refused with exactly the one
// message on standard error; nothing else is ever printed.
TEST_P(FontFile, LoadsOrIsRefused)
{
    const FileCase& c = GetParam();
    fxtest::TempDir dir;
    fxtest::write_file(dir.file("f.mxf"), c.bytes);
    BitmapFont* font = nullptr;
    std::string out, err;
    capture(dir, &out, &err, [&] { font = font_load(dir.file("f.mxf").c_str()); });
    EXPECT_EQ(out, "");
    if (!c.accepted) {
        EXPECT_EQ(font, nullptr);
        EXPECT_EQ(err, kRefusal);
        return;
    }
    EXPECT_EQ(err, "");
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->width, c.width);
    EXPECT_EQ(font->height, c.height);
    EXPECT_EQ(font->transparent, 0);
    for (int n = 0; n < kFontGlyphs; ++n) {
        if (c.width > 0) {
            ASSERT_NE(font->glyphs[n], nullptr);
        }
        for (int i = 0; i < c.width; ++i) {
            if (c.height <= 0) {
                EXPECT_EQ(font->glyphs[n][i], nullptr);  // glyphs without rows
            }
            for (int j = 0; j < c.height; ++j)
                ASSERT_EQ(font->glyphs[n][i][j], c.every_cell) << n << " " << i << " " << j;
        }
    }
    font_free(font);
}

INSTANTIATE_TEST_SUITE_P(
    Table, FontFile,
    ::testing::Values(
        FileCase{"Width250", items({-100, 250, 1, 7}), true, 250, 1, 7},
        FileCase{"Width251", items({-100, 251, 1, 7}), false},
        FileCase{"WidthMinus1", items({-100, -1, 1, 7}), false},
        FileCase{"Height250", items({-100, 1, 250, 3}), true, 1, 250, 3},
        FileCase{"Height251", items({-100, 1, 251, 3}), false},
        // The cells that follow are not read: there are none.
        FileCase{"HeightMinus1", items({-100, 8, -1, 9, 1, 2, 3}), true, 8, -1},
        FileCase{"OnlyMagic", items({-100}), true, 0, 0},
        FileCase{"Empty", {}, false},
        FileCase{"WrongMagic", items({-99, 8, 8, 0}), false},
        FileCase{"EndsAfterFill0", items({-100, 8, 8, 0}), true, 8, 8, 0},
        FileCase{"EndsAfterFill5", items({-100, 8, 8, 5}), true, 8, 8, 5},
        // Half an item keeps the fill rather than a torn value.
        FileCase{"EndsInsideACell", items({-100, 2, 2, 5}, {0x01, 0x02}), true, 2, 2, 5},
        FileCase{"TrailingBytes",
                 [] {
                     std::vector<Sint32> v = {-100, 2, 2, 0};
                     v.insert(v.end(), 128 * 4, 6);
                     v.push_back(12345);
                     return items(v, {0xAB});
                 }(),
                 true, 2, 2, 6}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Font, FullEightByEightFileComesBackInFileOrder)
{
    std::vector<Sint32> v = {-100, 8, 8, 0};
    for (int k = 0; k < 128 * 64; ++k)
        v.push_back(k * 7 - 20000);
    const auto bytes = items(v);
    ASSERT_EQ(bytes.size(), 16u + 4u * 128 * 8 * 8);
    fxtest::TempDir dir;
    fxtest::write_file(dir.file("f.mxf"), bytes);
    BitmapFont* font = font_load(dir.file("f.mxf").c_str());
    ASSERT_NE(font, nullptr);
    for (int n = 0; n < 128; ++n)
        for (int i = 0; i < 8; ++i)
            for (int j = 0; j < 8; ++j)
                ASSERT_EQ(font->glyphs[n][i][j], ((n * 8 + i) * 8 + j) * 7 - 20000) << n << " " << i << " " << j;
    font_free(font);
}

TEST(Font, MissingFileGivesNullSilently)
{
    fxtest::TempDir dir;
    BitmapFont* font = nullptr;
    std::string out, err;
    capture(dir, &out, &err, [&] { font = font_load(dir.file("absent.mxf").c_str()); });
    EXPECT_EQ(font, nullptr);
    EXPECT_EQ(out + err, "");
}

TEST(Font, DumpPrintsEveryCellInFileOrder)
{
    BitmapFont* font = static_cast<BitmapFont*>(std::malloc(sizeof(BitmapFont)));
    font_create(font, 2, 1, 4);
    font->glyphs[0][1][0] = -5;
    font->glyphs[127][0][0] = 2147483647;
    std::string expected = "4 \n-5 \n";
    for (int n = 1; n < 127; ++n)
        expected += "4 \n4 \n";
    expected += "2147483647 \n4 \n";
    fxtest::TempDir dir;
    std::string out, err;
    capture(dir, &out, &err, [&] { font_dump(font); });
    EXPECT_EQ(out, expected);
    EXPECT_EQ(err, "");
    font_free(font);
}

TEST(Font, FreeOfNullDoesNothing)
{
    font_free(nullptr);
    font_dump(nullptr);
}

size_t heap_in_use()
{
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

// The child's status when the limit did not take: qemu-user accepts
// RLIMIT_AS and ignores it.
constexpr int kLimitIgnored = 92;

// Runs f in a child whose address space can grow by only a few megabytes, and
// gives the child's exit status (0 when every check in f held).
template <class F>
int with_little_memory(F f)
{
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
        long pages = 0;
        std::FILE* statm = std::fopen("/proc/self/statm", "r");
        if (statm == nullptr || std::fscanf(statm, "%ld", &pages) != 1)
            _exit(90);
        std::fclose(statm);
        const rlim_t limit = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + (8 << 20);
        const struct rlimit r = {limit, limit};
        if (setrlimit(RLIMIT_AS, &r) != 0)
            _exit(91);
        if (mmap(nullptr, 64 << 20, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0) != MAP_FAILED)
            _exit(kLimitIgnored);
        _exit(f());
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// 250 x 250 glyphs need 32 MB, far more than the child may take: the record
// ends up without glyphs, nothing stays allocated, and drawing or dumping it
// is harmless; font_load gives null.
TEST(Font, RunningOutOfMemoryLeavesNoGlyphsAndNoLeak)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "address space limits do not mix with the address sanitizer";
#endif
    fxtest::TempDir dir;
    fxtest::write_file(dir.file("big.mxf"), items({-100, 250, 250, 1}));
    SDL_Surface* s = SDL_CreateRGBSurface(SDL_SWSURFACE, 8, 8, 32, 0xFF0000, 0xFF00, 0xFF, 0);
    ASSERT_NE(s, nullptr);
    const std::string big = dir.file("big.mxf");
    const int status = with_little_memory([&] {
        // The C library keeps a few bytes of its own after its first failed
        // allocation, so the count starts after one failing call.
        BitmapFont font;
        font_create(&font, 250, 250, 1);
        const size_t before = heap_in_use();
        font_create(&font, 250, 250, 1);
        if (heap_in_use() != before)
            return 1;
        for (int n = 0; n < kFontGlyphs; ++n)
            if (font.glyphs[n] != nullptr)
                return 2;
        if (font.transparent != 0)
            return 3;
        draw_text(s, &font, 1, 1, 1, "AB");
        draw_text_scaled(s, &font, 1, 1, 4, 4, 1, "AB");
        font_dump(&font);
        if (font_load(big.c_str()) != nullptr)
            return 4;
        if (heap_in_use() != before)
            return 5;
        return 0;
    });
    SDL_FreeSurface(s);
    if (status == kLimitIgnored)
        GTEST_SKIP() << "the address space limit did not take (an emulator such as qemu-user ignores it)";
    EXPECT_EQ(status, 0);
}

} // namespace
