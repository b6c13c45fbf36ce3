// Faults that the hook brings about for a stretch of a run, to show how a
// program meets them and that it goes on once they are gone.
//
// Environment:
//   FXHOOK_FAULT     "kind:from:to[:bytes]": the fault holds from just before
//                    poll `from` until just before poll `to` (0: to the end);
//                    kind is
//                      readonly  the working folder cannot be written: its
//                                mode becomes 0555 and the thread loses the
//                                capability that lets root write regardless
//                      fsize     files cannot grow past `bytes`
//                                (RLIMIT_FSIZE, SIGXFSZ ignored): a write
//                                across the limit fails with EFBIG
//                      nolink    link() fails with EPERM, as on a file
//                                system without hard links (FAT)
//                      nofoldersync  fsync() of a folder fails with
//                                EINVAL, as on a file system that cannot
//                                sync a folder on its own
//                      foldersyncio  fsync() of a folder fails with EIO,
//                                as on a card that fails to write
#include <dlfcn.h>
#include <linux/capability.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

struct Fault {
    char kind[16] = "";
    int from = 0;
    int to = 0;
    long bytes = 0;
    bool active = false;
};

Fault fault;
bool parsed = false;

// Kept while a fault holds, to be put back.
mode_t folder_mode = 0755;
rlimit size_limit;

const Fault& current()
{
    if (!parsed) {
        parsed = true;
        const char* text = std::getenv("FXHOOK_FAULT");
        if (text != nullptr && *text != 0
            && std::sscanf(text, "%15[a-z]:%d:%d:%ld", fault.kind, &fault.from, &fault.to, &fault.bytes) < 3) {
            std::fprintf(stderr, "fxhook: unreadable fault %s\n", text);
            _exit(97);
        }
    }
    return fault;
}

// Adds or removes CAP_DAC_OVERRIDE in the calling thread's effective set.
void dac_override(bool on)
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2];
    if (syscall(SYS_capget, &header, data) != 0)
        return;
    const unsigned mask = CAP_TO_MASK(CAP_DAC_OVERRIDE);
    unsigned& effective = data[CAP_TO_INDEX(CAP_DAC_OVERRIDE)].effective;
    const bool permitted = data[CAP_TO_INDEX(CAP_DAC_OVERRIDE)].permitted & mask;
    effective = on && permitted ? effective | mask : effective & ~mask;
    syscall(SYS_capset, &header, data);
}

void set(bool on)
{
    fault.active = on;
    if (std::strcmp(fault.kind, "readonly") == 0) {
        if (on) {
            struct stat info;
            if (stat(".", &info) == 0)
                folder_mode = info.st_mode & 07777;
            chmod(".", 0555);
            dac_override(false);
        } else {
            dac_override(true);
            chmod(".", folder_mode);
        }
    } else if (std::strcmp(fault.kind, "fsize") == 0) {
        if (on) {
            signal(SIGXFSZ, SIG_IGN);
            getrlimit(RLIMIT_FSIZE, &size_limit);
            rlimit limited = size_limit;
            limited.rlim_cur = static_cast<rlim_t>(fault.bytes);
            setrlimit(RLIMIT_FSIZE, &limited);
        } else {
            setrlimit(RLIMIT_FSIZE, &size_limit);
            signal(SIGXFSZ, SIG_DFL);
        }
    } else if (std::strcmp(fault.kind, "nolink") != 0 && std::strcmp(fault.kind, "nofoldersync") != 0
               && std::strcmp(fault.kind, "foldersyncio") != 0) {
        std::fprintf(stderr, "fxhook: unknown fault %s\n", fault.kind);
        _exit(97);
    }
}

} // namespace

// Whether a fault of this kind holds now.
bool fxhook_fault(const char* kind)
{
    return fault.active && std::strcmp(fault.kind, kind) == 0;
}

// Called by the hook just before each poll, numbered from 1.
void fxhook_faults_before_poll(int poll)
{
    const Fault& f = current();
    if (f.kind[0] == 0)
        return;
    if (poll == f.from && !f.active)
        set(true);
    else if (poll == f.to && f.active)
        set(false);
}

extern "C" int link(const char* from, const char* to) noexcept
{
    if (fxhook_fault("nolink")) {
        errno = EPERM;
        return -1;
    }
    using Link = int (*)(const char*, const char*);
    return reinterpret_cast<Link>(dlsym(RTLD_NEXT, "link"))(from, to);
}
