// The .deb: CPack builds it from the install rules, it holds everything at
// its place with the licence and the changelog as Debian has them, lintian
// finds nothing wrong with it, and, unpacked into a folder of the test's own (nothing is
// installed on the machine), its launcher runs driftfx headless in a fresh
// user folder where the snapshot then lies.
#ifdef FX_PACKAGE_TEST

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "e2e.h"

namespace {

using fxtest::RunResult;
using fxtest::TempDir;

std::string text_of(const std::string& path)
{
    const std::vector<std::uint8_t> bytes = fxtest::read_file(path);
    return std::string(bytes.begin(), bytes.end());
}

bool shell(const std::string& command)
{
    return std::system(command.c_str()) == 0;
}

// The package and the folder it is unpacked into. One test builds it once
// for all the checks (CPack takes seconds).
struct Unpacked {
    TempDir work;
    std::string deb, root = work.file("root");
};

void build_and_unpack(Unpacked* p)
{
    // dpkg-shlibdeps names the package of each library that the programs
    // link: the classic SDL's, whichever SDL the tests run on.
    ASSERT_TRUE(shell("cd '" + p->work.path() + "' && env -u LD_LIBRARY_PATH '" CPACK_COMMAND "' -G DEB --config '"
                      CPACK_CONFIG "' -B out >cpack.log 2>&1"))
        << text_of(p->work.file("cpack.log"));
    for (const auto& entry : std::filesystem::directory_iterator(p->work.file("out")))
        if (entry.path().extension() == ".deb")
            p->deb = entry.path();
    ASSERT_FALSE(p->deb.empty()) << text_of(p->work.file("cpack.log"));
    ASSERT_TRUE(shell("dpkg-deb -x '" + p->deb + "' '" + p->root + "'"));
}

void holds_everything_at_its_place(const Unpacked& p)
{
    ASSERT_TRUE(shell("dpkg-deb --contents '" + p.deb + "' >'" + p.work.file("contents") + "'"));
    const std::string contents = text_of(p.work.file("contents"));
    struct Entry {
        const char* path;
        bool runs;
    } entries[] = {
        {"./usr/bin/driftfx", true},
        {"./usr/bin/fadefx", true},
        {"./usr/bin/fonttool", true},
        {"./usr/bin/recorder", true},
        {"./usr/lib/pixelfx/driftfx", true},
        {"./usr/lib/pixelfx/fadefx", true},
        {"./usr/share/pixelfx/img1.bmp", false},
        {"./usr/share/pixelfx/img2.bmp", false},
        {"./usr/share/pixelfx/img3.bmp", false},
        {"./usr/share/pixelfx/img4.bmp", false},
        {"./usr/share/pixelfx/quenbrel.bmp", false},
        {"./usr/share/pixelfx/font.mxf", false},
        {"./usr/share/applications/driftfx.desktop", false},
        {"./usr/share/applications/fadefx.desktop", false},
        {"./usr/share/man/man1/driftfx.1.gz", false},
        {"./usr/share/man/man1/fadefx.1.gz", false},
        {"./usr/share/man/man1/fonttool.1.gz", false},
        {"./usr/share/man/man1/recorder.1.gz", false},
        {"./usr/share/doc/pixelfx/README.md", false},
        {"./usr/share/doc/pixelfx/copyright", false},
        {"./usr/share/doc/pixelfx/changelog.Debian.gz", false},
        {"./usr/share/lintian/overrides/pixelfx", false},
    };
    for (const Entry& e : entries) {
        EXPECT_NE(contents.find(std::string(" ") + e.path + "\n"), std::string::npos) << e.path;
        EXPECT_EQ(access((p.root + (e.path + 1)).c_str(), X_OK) == 0, e.runs) << e.path;
    }
    EXPECT_NE(text_of(p.root + "/usr/share/applications/driftfx.desktop").find("\nExec=driftfx\n"), std::string::npos);

    // The README's links lead to the pages and pictures installed beside it,
    // the licence to the copyright file.
    const std::string doc = p.root + "/usr/share/doc/pixelfx";
    EXPECT_TRUE(shell("python3 '" CHECK_LINKS "' '" + doc + "' >'" + p.work.file("links") + "'"))
        << text_of(p.work.file("links"));
    EXPECT_TRUE(std::filesystem::exists(doc + "/docs/fadefx.gif"));
    EXPECT_NE(text_of(doc + "/README.md").find("](copyright)"), std::string::npos);

    ASSERT_TRUE(shell("dpkg-deb --field '" + p.deb + "' Package Depends >'" + p.work.file("fields") + "'"));
    const std::string fields = text_of(p.work.file("fields"));
    EXPECT_NE(fields.find("Package: pixelfx\n"), std::string::npos) << fields;
    for (const char* library : {"libsdl1.2", "libpng16", "libgif", "libx11", "libc6"})
        EXPECT_NE(fields.find(library), std::string::npos) << library << " not among the dependencies:\n" << fields;
}

// The copyright file in Debian's machine-readable format, with LICENSE's
// holder and text; the changelog compressed without a name or time stamp
// (gzip -9n), its entry of the package's version.
void licence_and_changelog_as_debian_has_them(const Unpacked& p)
{
    const std::string licence = text_of(LICENSE_FILE);
    const std::size_t text = licence.find("Permission is hereby granted");
    ASSERT_NE(text, std::string::npos);
    std::string indented = " ";
    for (std::size_t i = text; i < licence.size(); ++i) {
        const bool blank = licence[i] == '\n' && i + 1 < licence.size() && licence[i + 1] == '\n';
        indented += licence[i];
        if (licence[i] == '\n' && i + 1 < licence.size())
            indented += blank ? " ." : " ";
    }
    EXPECT_EQ(text_of(p.root + "/usr/share/doc/pixelfx/copyright"),
              "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
              "Upstream-Name: pixelfx\n\n"
              "Files: *\n"
              "Copyright: 2026 the pixelfx authors\n"
              "License: Expat\n"
                  + indented);
    EXPECT_EQ(licence.find("Copyright (c) 2026 the pixelfx authors\n"), licence.find("Copyright"));

    const std::string changelog = p.root + "/usr/share/doc/pixelfx/changelog.Debian.gz";
    const std::vector<std::uint8_t> packed = fxtest::read_file(changelog);
    ASSERT_GE(packed.size(), 10u);
    EXPECT_EQ(packed[3] & 0x08, 0) << "a file name in the gzip header";
    EXPECT_EQ(packed[4] | packed[5] | packed[6] | packed[7], 0) << "a time stamp in the gzip header";
    EXPECT_EQ(packed[8], 2) << "not gzip -9";
    ASSERT_TRUE(shell("gzip -dc '" + changelog + "' >'" + p.work.file("changelog") + "'"));
    ASSERT_TRUE(shell("dpkg-deb --field '" + p.deb + "' Version >'" + p.work.file("version") + "'"));
    std::string version = text_of(p.work.file("version"));
    version.erase(version.find_last_not_of('\n') + 1);
    EXPECT_EQ(text_of(p.work.file("changelog")).rfind("pixelfx (" + version + ") unstable; urgency=medium\n", 0), 0u)
        << text_of(p.work.file("changelog"));
}

// Debian's package checker: no error and no warning (its own notes on
// running as root go to standard error and are not read). A tag the package
// overrides comes after a comment that says why.
void lintian_finds_nothing_wrong(const Unpacked& p)
{
    const std::string overrides = text_of(p.root + "/usr/share/lintian/overrides/pixelfx");
    std::string previous;
    for (std::size_t at = 0; at < overrides.size();) {
        const std::size_t end = overrides.find('\n', at);
        const std::string line = overrides.substr(at, end - at);
        if (!line.empty() && line[0] != '#') {
            EXPECT_EQ(previous.rfind("# ", 0), 0u) << "no reason given for the override " << line;
        }
        previous = line;
        at = end == std::string::npos ? overrides.size() : end + 1;
    }
    ASSERT_TRUE(shell("command -v lintian >/dev/null")) << "lintian is not installed (bash scripts/deps.sh lintian)";
    const std::string log = p.work.file("lintian.log");
    const bool passed = shell("cd '" + p.work.path() + "' && env -u LD_LIBRARY_PATH HOME='" + p.work.path()
                              + "' TMPDIR='" + p.work.path() + "' lintian --fail-on error,warning '" + p.deb + "' >'"
                              + log + "' 2>/dev/null");
    EXPECT_TRUE(passed) << text_of(log);
    EXPECT_EQ(text_of(log), "");
}

// Press SELECT (a snapshot), then START; the user's folder is
// $XDG_DATA_HOME/pixelfx, or ~/.local/share/pixelfx when that is unset or
// not absolute.
void driftfx_runs_in_a_fresh_user_folder_where_the_snapshot_lands(const std::string& root)
{
    struct Case {
        const char* name;
        const char* xdg_data_home;  // below the test's home folder; "" leaves it unset
        const char* folder;         // the user's folder, below the home folder
    } cases[] = {
        {"XDG_DATA_HOME unset", "", ".local/share/pixelfx"},
        {"XDG_DATA_HOME set", "data", "data/pixelfx"},
    };
    for (const Case& c : cases) {
        TempDir home, elsewhere;
        const std::string xdg = *c.xdg_data_home ? home.file(c.xdg_data_home) : "";
        const std::string folder = home.file(c.folder);
        const std::map<std::string, std::string> env = {
            {"HOME", home.path()}, {"XDG_DATA_HOME", xdg}, {"FXHOOK_EVENTS", "3:jd9;5:jd8"}};
        RunResult r = fxtest::run_program(root + "/usr/bin/driftfx", {}, elsewhere.path(), env);
        ASSERT_EQ(r.status, 0) << c.name << ": " << r.err;
        EXPECT_EQ(r.out, "driftfx runs in " + folder
                             + ": its pictures img1.bmp to img4.bmp and font.mxf are there, and its snapshots "
                               "tovi<N>.bmp go there\n")
            << c.name;
        EXPECT_EQ(std::filesystem::file_size(folder + "/tovi1.bmp"), 54u + 240 * 960) << c.name;
        EXPECT_EQ(fxtest::lines_with(r.log, "SDL_SaveBMP_RW screen stream 1").size(), 1u) << c.name;
        EXPECT_EQ(fxtest::lines_with(r.log, "SDL_FillRect screen all 0x0").size(), 2u)
            << c.name << ": the loading message and the snapshot's, with the installed font";
        for (const char* name : {"img1.bmp", "img2.bmp", "img3.bmp", "img4.bmp", "quenbrel.bmp", "font.mxf"})
            EXPECT_EQ(std::filesystem::read_symlink(folder + "/" + name).string(), root + "/usr/share/pixelfx/" + name)
                << c.name;

        // A picture of the user's own in place of a link stays; the next
        // run's snapshot replaces tovi1.bmp.
        std::filesystem::remove(folder + "/img1.bmp");
        const std::vector<std::uint8_t> own = fxtest::bmp24(320, 240, [](int, int) { return fxtest::Rgb{9, 9, 9}; });
        fxtest::write_file(folder + "/img1.bmp", own);
        std::filesystem::remove(folder + "/tovi1.bmp");
        r = fxtest::run_program(root + "/usr/bin/driftfx", {}, elsewhere.path(), env);
        EXPECT_EQ(r.status, 0) << c.name;
        EXPECT_EQ(fxtest::read_file(folder + "/img1.bmp"), own) << c.name;
        EXPECT_TRUE(std::filesystem::exists(folder + "/tovi1.bmp")) << c.name;
    }
}

// fadefx's picture, named relative to the folder the command is given in,
// is found there, else in the user's folder.
void fadefx_finds_a_picture_from_the_callers_folder_or_the_users(const std::string& root)
{
    TempDir home, elsewhere;
    fxtest::write_file(elsewhere.file("mine.bmp"), fxtest::bmp24(500, 300, [](int x, int y) {
                           return fxtest::Rgb{static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 0};
                       }));
    struct Case {
        const char* argument;
        const char* loaded;
    } cases[] = {
        {"mine.bmp", "SDL_LoadBMP_RW 1 -> 500x300x24"},
        {"quenbrel.bmp", "SDL_LoadBMP_RW 1 -> 480x272x24"},
    };
    for (const Case& c : cases) {
        const RunResult r = fxtest::run_program(root + "/usr/bin/fadefx", {c.argument}, elsewhere.path(),
                                                {{"HOME", home.path()}, {"XDG_DATA_HOME", ""}, {"FXHOOK_EVENTS", "2:quit"}});
        EXPECT_EQ(r.status, 0) << c.argument << ": " << r.err;
        EXPECT_EQ(fxtest::lines_with(r.log, "SDL_LoadBMP_RW"), std::vector<std::string>{c.loaded}) << c.argument;
    }
}

TEST(Package, BuildsHoldsEverythingAtItsPlaceAndItsLaunchersRun)
{
    Unpacked p;
    build_and_unpack(&p);
    if (HasFatalFailure())
        return;
    {
        SCOPED_TRACE("contents");
        holds_everything_at_its_place(p);
    }
    {
        SCOPED_TRACE("licence and changelog");
        licence_and_changelog_as_debian_has_them(p);
    }
    {
        SCOPED_TRACE("lintian");
        lintian_finds_nothing_wrong(p);
    }
    {
        SCOPED_TRACE("driftfx launcher");
        driftfx_runs_in_a_fresh_user_folder_where_the_snapshot_lands(p.root);
    }
    {
        SCOPED_TRACE("fadefx launcher");
        fadefx_finds_a_picture_from_the_callers_folder_or_the_users(p.root);
    }
}

} // namespace

#endif // FX_PACKAGE_TEST
