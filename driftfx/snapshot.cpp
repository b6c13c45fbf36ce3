#include "snapshot.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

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
// not its name). Where the folder cannot be synced on its own, sync()
// writes everything.
void sync_folder()
{
    const int fd = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const bool synced = fd >= 0 && fsync(fd) == 0;
    if (fd >= 0)
        close(fd);
    if (!synced)
        sync();
}

} // namespace

void save_snapshot()
{
    int number = first_free_number(snapshot_counter + 1);
    char temporary[16];
    const char* failure = write_temporary(temporary);
    if (failure == nullptr)
        failure = claim_name(temporary, &number);
    if (temporary[0] != 0) {
        unlink(temporary);
        sync_folder();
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
