// 64-bit file offsets and inode numbers where the C library has both kinds
// (32-bit glibc): with the 32-bit ones readdir() and lstat() fail with
// EOVERFLOW on a file system whose numbers do not fit.
#define _FILE_OFFSET_BITS 64

#include "snapshot.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "canvas.h"
#include "text.h"

BitmapFont* message_font = nullptr;
int snapshot_counter = 0;

namespace {

struct SnapshotName {
    char text[1024];
};

SnapshotName snapshot_name(int number)
{
    SnapshotName name;
    std::snprintf(name.text, sizeof name.text, "tovi%d.bmp", number);
    return name;
}

// The first number from `number` on whose name nothing in the folder has.
int first_free_number(int number)
{
    struct stat info;
    while (number < INT_MAX && lstat(snapshot_name(number).text, &info) == 0)
        ++number;
    return number;
}

// Writes the screen as a BMP file to a new file in the current folder,
// named in `temporary` (left empty when no file was made), and makes sure
// every byte reached the disk. Gives null, or why the file is not whole.
const char* write_temporary(char (&temporary)[16])
{
    std::strcpy(temporary, ".tovi-XXXXXX");
    const int fd = mkostemp(temporary, O_CLOEXEC);
    if (fd < 0) {
        temporary[0] = 0;
        return std::strerror(errno);
    }
    // The permissions a file made by fopen() gets.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    FILE* file = fdopen(fd, "wb");
    if (file == nullptr) {
        const int error = errno;
        close(fd);
        return std::strerror(error);
    }
    // Written through a FILE of our own: SDL's stream does not report the
    // errors of its last writes and of closing.
    const char* failure = nullptr;
    SDL_RWops* stream = SDL_RWFromFP(file, SDL_FALSE);
    if (stream == nullptr) {
        failure = SDL_GetError();
    } else {
        errno = 0;
        const int saved = SDL_SaveBMP_RW(screen, stream, 1);
        const int error = errno;
        if (std::ferror(file))
            failure = std::strerror(error != 0 ? error : EIO);
        else if (saved < 0)
            failure = SDL_GetError();
    }
    if (std::fflush(file) != 0 && failure == nullptr)
        failure = std::strerror(errno);
    if (fsync(fd) != 0 && failure == nullptr)
        failure = std::strerror(errno);
    if (std::fclose(file) != 0 && failure == nullptr)
        failure = std::strerror(errno);
    return failure;
}

// link() refuses with these where the file system has no hard links (FAT;
// EMLINK: one that allows no second link, as the browser's in-memory one).
bool no_hard_links(int error)
{
    return error == EPERM || error == EOPNOTSUPP || error == ENOSYS || error == EMLINK;
}

// Syncs the file `name` once more after it took a placeholder's name. On
// FAT it then took over the placeholder's directory entry, which gets the
// file's size and first cluster only when the file itself is synced (the
// folder's sync writes the name, not these).
const char* sync_file(const char* name)
{
    const int fd = open(name, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::strerror(errno);
    const bool synced = fsync(fd) == 0;
    const int error = errno;
    close(fd);
    return synced ? nullptr : std::strerror(error);
}

// Gives the whole file `temporary` the first free snapshot name from
// *number on, never replacing a file: a name in use moves on to the next
// number. *number ends at the name given, or at the one that failed.
const char* claim_name(const char* temporary, int* number)
{
    for (;; ++*number) {
        if (link(temporary, snapshot_name(*number).text) == 0)
            return nullptr;
        if (errno != EEXIST || *number == INT_MAX)
            break;
    }
    if (!no_hard_links(errno))
        return std::strerror(errno);
    // Without hard links an empty file claims the name, and the whole file
    // then takes its place.
    for (;; ++*number) {
        const SnapshotName name = snapshot_name(*number);
        const int fd = open(name.text, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            close(fd);
            const char* failure = rename(temporary, name.text) == 0 ? sync_file(name.text) : std::strerror(errno);
            if (failure != nullptr)
                unlink(name.text);
            return failure;
        }
        if (errno != EEXIST || *number == INT_MAX)
            return std::strerror(errno);
    }
}

// Writes the folder's entries to the disk: a new name and a temporary name
// gone reach it only with the folder (fsync of the file writes its bytes,
// not its name). Where the folder cannot be synced on its own (it cannot be
// opened, or its file system does not sync folders: EINVAL, ENOTSUP,
// ENOSYS), sync() writes everything. Gives null, or why the entries may not
// have reached the disk (a sync that failed, as with EIO).
const char* sync_folder()
{
    const int fd = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        sync();
        return nullptr;
    }
    const bool synced = fsync(fd) == 0;
    const int error = errno;
    close(fd);
    if (synced)
        return nullptr;
    if (error == EINVAL || error == ENOTSUP || error == EOPNOTSUPP || error == ENOSYS) {
        sync();
        return nullptr;
    }
    return std::strerror(error);
}

// Whether `name` is one that mkostemp makes of ".tovi-XXXXXX": six letters
// or digits in place of the X's.
bool temporary_name(const char* name)
{
    if (std::strncmp(name, ".tovi-", 6) != 0 || std::strlen(name) != 12)
        return false;
    for (const char* c = name + 6; *c != 0; ++c)
        if (!((*c >= 'A' && *c <= 'Z') || (*c >= 'a' && *c <= 'z') || (*c >= '0' && *c <= '9')))
            return false;
    return true;
}

// Whether `name` is a snapshot's name as snapshot_name() writes it.
bool snapshot_file_name(const char* name)
{
    int number = 0;
    return std::sscanf(name, "tovi%d.bmp", &number) == 1 && number > 0
        && std::strcmp(snapshot_name(number).text, name) == 0;
}

// Files of this folder that a save cut short left: those are not touched in
// the last minute (another run may be saving into the same folder now; a
// clock set back after a power cut shows them in the future).
bool left_over(const struct stat& info, std::time_t now)
{
    return S_ISREG(info.st_mode) && (info.st_mtime < now - 60 || info.st_mtime > now + 60);
}

// A save without hard links makes its placeholder, an empty file under the
// snapshot's name, right after it wrote its temporary file, and then renames
// the temporary file over it: one cut short in between leaves both. An
// empty snapshot is taken for that placeholder only when it was made within
// 10 s after the temporary file's last write (2 s before: FAT keeps times
// in steps of 2 s) and no other empty snapshot was; it is removed. Anything
// else, a user's own empty tovi<N>.bmp too, stays.
void remove_placeholder_of(std::time_t written, std::time_t now)
{
    DIR* folder = opendir(".");
    if (folder == nullptr)
        return;
    char found[sizeof(dirent::d_name)] = "";
    int count = 0;
    while (const dirent* entry = readdir(folder)) {
        struct stat info;
        if (snapshot_file_name(entry->d_name) && lstat(entry->d_name, &info) == 0 && left_over(info, now)
            && info.st_size == 0 && info.st_mtime >= written - 2 && info.st_mtime <= written + 10) {
            std::snprintf(found, sizeof found, "%s", entry->d_name);
            ++count;
        }
    }
    closedir(folder);
    if (count == 1)
        unlink(found);
}

// Removes what saves cut short (the program killed, the power cut) left in
// the folder: temporary files of ours, named as temporary_name() says, and
// the placeholder that one of them had made (remove_placeholder_of()).
// Nothing else is touched. A few at a time; the next save takes the rest.
void remove_leftovers()
{
    struct Leftover {
        char name[16];
        std::time_t written;
    } leftovers[8];
    int count = 0;
    // The clock itself (gettimeofday: Linux 2.4 has no clock_gettime); the
    // test hook fixes time() for the seed.
    timeval clock{};
    gettimeofday(&clock, nullptr);
    const std::time_t now = clock.tv_sec;
    DIR* folder = opendir(".");
    if (folder == nullptr)
        return;
    while (const dirent* entry = readdir(folder)) {
        struct stat info;
        if (count < 8 && temporary_name(entry->d_name) && lstat(entry->d_name, &info) == 0 && left_over(info, now)) {
            std::snprintf(leftovers[count].name, sizeof leftovers[count].name, "%s", entry->d_name);
            leftovers[count++].written = info.st_mtime;
        }
    }
    closedir(folder);
    for (int i = 0; i < count; ++i) {
        remove_placeholder_of(leftovers[i].written, now);
        unlink(leftovers[i].name);
    }
}

} // namespace

void save_snapshot()
{
    remove_leftovers();
    int number = first_free_number(snapshot_counter + 1);
    char temporary[16];
    const char* failure = write_temporary(temporary);
    if (failure == nullptr)
        failure = claim_name(temporary, &number);
    if (temporary[0] != 0) {
        unlink(temporary);
        // A name that may not be on the disk is no snapshot saved.
        const char* unsynced = sync_folder();
        if (unsynced != nullptr && failure == nullptr) {
            unlink(snapshot_name(number).text);
            failure = unsynced;
        }
    }
    if (failure == nullptr)
        snapshot_counter = number;
    else
        std::fprintf(stderr, "driftfx: snapshot %s not saved: %s\n", snapshot_name(number).text, failure);

    SDL_FillRect(screen, nullptr, 0);
    if (failure == nullptr)
        draw_text(screen, message_font, 10, 10, SDL_MapRGB(screen->format, 255, 255, 255), "Snap Shot Saved.");
    else
        draw_text(screen, message_font, 10, 10, SDL_MapRGB(screen->format, 255, 0, 0), "Snap Shot Not Saved.");
    SDL_UpdateRect(screen, 0, 0, kCanvasWidth, kCanvasHeight);
    SDL_Delay(5);
}
