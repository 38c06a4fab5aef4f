// Loaded into the program under test with LD_PRELOAD. It acts only on
// writes to the program's temporaries (regular files named ".NAME.*.tmp"),
// at the moments the test names:
//
//   ARECON_WRITE_HOLD=N with ARECON_HOLD_TOLD and ARECON_HOLD_GO (two
//   FIFOs): before the Nth such write, one byte goes to TOLD and the write
//   waits for a byte from GO, so that the test changes the world at that
//   moment and lets the run go on.
//
//   ARECON_WRITE_AFTER_OTHERS=1: before every such write, waits until each
//   other thread of the process is asleep, so that a write taken by a
//   thread of its own is made only once the rest of the program has done
//   all it may do meanwhile (filled the next buffer, say).
//
// The calls themselves are the C library's, found behind this library with
// dlsym.
#include "descriptor_path.h"

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {

using WriteCall = ssize_t (*)(int, const void*, size_t);

WriteCall realWrite() {
    static const WriteCall real = reinterpret_cast<WriteCall>(::dlsym(RTLD_NEXT, "write"));
    return real;
}

bool isTemporary(int fd) {
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode))
        return false;
    char path[PATH_MAX];
    if (preload::pathOf(fd, path, sizeof path) == 0)
        return false;
    const std::string_view name = preload::baseName(path);
    return name.size() > 5 && name[0] == '.' && name.ends_with(".tmp");
}

void pauseBriefly() {
    const timespec step{0, 1000000};
    ::nanosleep(&step, nullptr);
}

// The state letter of /proc/self/task/TID/stat, after the command's
// closing parenthesis.
char stateOf(const char* tid) {
    const std::string path = std::string("/proc/self/task/") + tid + "/stat";
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    char text[512];
    const ssize_t got = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (got <= 0)
        return 0;
    text[got] = '\0';
    const char* end = std::strrchr(text, ')');
    return end && end[1] == ' ' ? end[2] : 0;
}

bool othersAsleep() {
    DIR* tasks = ::opendir("/proc/self/task");
    if (!tasks)
        return true;
    const std::string self = std::to_string(::gettid());
    bool asleep = true;
    while (const dirent* entry = ::readdir(tasks)) {
        if (entry->d_name[0] == '.' || self == entry->d_name)
            continue;
        const char state = stateOf(entry->d_name);
        // A thread that ended is no longer there to wait for.
        if (state != 0 && state != 'S' && state != 'Z' && state != 'X')
            asleep = false;
    }
    ::closedir(tasks);
    return asleep;
}

void holdAtTheTestsWord() {
    const char* told = std::getenv("ARECON_HOLD_TOLD");
    const char* go = std::getenv("ARECON_HOLD_GO");
    if (!told || !go)
        return;
    const int toldFd = ::open(told, O_WRONLY | O_CLOEXEC);
    if (toldFd >= 0) {
        static_cast<void>(realWrite()(toldFd, "h", 1));
        ::close(toldFd);
    }
    const int goFd = ::open(go, O_RDONLY | O_CLOEXEC);
    if (goFd >= 0) {
        char byte = 0;
        while (::read(goFd, &byte, 1) < 0 && errno == EINTR) {
        }
        ::close(goFd);
    }
}

std::atomic<long> temporaryWrites = 0;

}  // namespace

extern "C" ssize_t write(int fd, const void* bytes, size_t size) {
    static const char* const hold = std::getenv("ARECON_WRITE_HOLD");
    static const char* const afterOthers = std::getenv("ARECON_WRITE_AFTER_OTHERS");
    if ((hold || afterOthers) && isTemporary(fd)) {
        const int saved = errno;
        const long count = ++temporaryWrites;
        if (hold && count == std::atol(hold))
            holdAtTheTestsWord();
        if (afterOthers)
            while (!othersAsleep())
                pauseBriefly();
        errno = saved;
    }
    return realWrite()(fd, bytes, size);
}
