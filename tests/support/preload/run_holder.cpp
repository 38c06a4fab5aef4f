// Loaded into the program under test with LD_PRELOAD: holds a run at the
// moments a test names, so that the test acts on the run there however
// fast or slow the machine is. ARECON_HOLD_AT is a comma-separated list of
// points, met in that order, each once and each after the one before it:
//
//   temporary        right after the output's temporary (".NAME.HEX.tmp")
//                    is created
//   temporary-write  before a write to the temporary
//   area-read        before a read of IMAIL.AR
//   terminal         right after a write to a terminal (the whole of
//                    what was given to one write)
//
// At a point the process stops itself with SIGSTOP, and goes on when it is
// continued. "POINT:TSTP" sends it SIGTSTP instead, the signal of Ctrl-Z,
// which the program handles as a suspend. Before it stops it appends the
// point's name and a line feed to the file ARECON_HOLD_LOG, so that the
// test can tell at which point it is held.
//
// The program's signal handlers write too, through this library: while a
// point holds the process they pass straight through, so a handler that
// runs in the hold takes no later point. Everything done here is safe in a
// signal handler; the environment is read and the C library's calls found
// before the program starts.
#include "descriptor_path.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

namespace {

enum class Point { temporary, temporaryWrite, areaRead, terminal };

struct Hold {
    Point point;
    int signal;
    char name[24];
};

using WriteCall = ssize_t (*)(int, const void*, size_t);
using PreadCall = ssize_t (*)(int, void*, size_t, off_t);
using OpenCall = int (*)(const char*, int, ...);
using OpenAtCall = int (*)(int, const char*, int, ...);

WriteCall realWrite;
PreadCall realPread;
PreadCall realPread64;
OpenCall realOpen;
OpenAtCall realOpenAt;

constexpr int mostHolds = 16;
Hold holds[mostHolds];
int holdCount = 0;
std::atomic<int> nextHold{0};
std::atomic<bool> holding{false};
char logPath[4096];

template <typename Function>
Function next(const char* name) {
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

bool parsePoint(const char* text, std::size_t length, Hold& hold) {
    const char* colon = static_cast<const char*>(std::memchr(text, ':', length));
    const std::size_t nameLength = colon ? static_cast<std::size_t>(colon - text) : length;
    const auto is = [&](const char* name) {
        return std::strlen(name) == nameLength && std::strncmp(text, name, nameLength) == 0;
    };
    if (is("temporary"))
        hold.point = Point::temporary;
    else if (is("temporary-write"))
        hold.point = Point::temporaryWrite;
    else if (is("area-read"))
        hold.point = Point::areaRead;
    else if (is("terminal"))
        hold.point = Point::terminal;
    else
        return false;
    hold.signal = SIGSTOP;
    if (colon) {
        const std::size_t rest = length - nameLength - 1;
        if (rest == 4 && std::strncmp(colon + 1, "TSTP", 4) == 0)
            hold.signal = SIGTSTP;
        else if (!(rest == 4 && std::strncmp(colon + 1, "STOP", 4) == 0))
            return false;
    }
    const std::size_t kept = nameLength < sizeof hold.name ? nameLength : sizeof hold.name - 1;
    std::memcpy(hold.name, text, kept);
    hold.name[kept] = '\0';
    return true;
}

// A list the library does not understand ends the program at once: a test
// that names a point wrongly would otherwise wait for a hold that never
// comes.
__attribute__((constructor)) void readHolds() {
    realWrite = next<WriteCall>("write");
    realPread = next<PreadCall>("pread");
    realPread64 = next<PreadCall>("pread64");
    realOpen = next<OpenCall>("open");
    realOpenAt = next<OpenAtCall>("openat");
    const char* log = std::getenv("ARECON_HOLD_LOG");
    if (log && std::strlen(log) < sizeof logPath)
        std::strcpy(logPath, log);
    const char* list = std::getenv("ARECON_HOLD_AT");
    if (!list)
        return;
    for (const char* at = list; *at;) {
        const char* comma = std::strchr(at, ',');
        const std::size_t length = comma ? static_cast<std::size_t>(comma - at) : std::strlen(at);
        if (holdCount == mostHolds || !parsePoint(at, length, holds[holdCount])) {
            static const char message[] = "run_holder: ARECON_HOLD_AT not understood\n";
            static_cast<void>(realWrite(STDERR_FILENO, message, sizeof message - 1));
            ::_exit(125);
        }
        ++holdCount;
        at += length;
        if (*at == ',')
            ++at;
    }
}

using preload::baseName;
using preload::pathOf;

bool isTemporaryName(const char* path) {
    const char* name = baseName(path);
    const std::size_t length = std::strlen(name);
    return name[0] == '.' && length > 5 && std::strcmp(name + length - 4, ".tmp") == 0;
}

bool isTemporary(int fd) {
    struct stat status {};
    char path[4096];
    return ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && pathOf(fd, path, sizeof path) > 0 &&
           isTemporaryName(path);
}

bool isAreaFile(int fd) {
    char path[4096];
    if (pathOf(fd, path, sizeof path) == 0)
        return false;
    const char* name = baseName(path);
    const char wanted[] = "imail.ar";
    for (std::size_t i = 0; i < sizeof wanted; ++i) {
        const char c = name[i] >= 'A' && name[i] <= 'Z' ? static_cast<char>(name[i] - 'A' + 'a') : name[i];
        if (c != wanted[i])
            return false;
    }
    return true;
}

// The hold due next, if it is one at `point` and no hold is in hand.
const Hold* due(Point point) {
    if (holding.load())
        return nullptr;
    const int index = nextHold.load();
    return index < holdCount && holds[index].point == point ? &holds[index] : nullptr;
}

void holdHere(const Hold& hold) {
    const int index = static_cast<int>(&hold - holds);
    int expected = index;
    // Another thread may have met the same point first.
    if (!nextHold.compare_exchange_strong(expected, index + 1))
        return;
    holding.store(true);
    const int saved = errno;
    if (logPath[0] != '\0') {
        const int fd = realOpen(logPath, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (fd >= 0) {
            char line[sizeof hold.name + 1];
            const std::size_t length = std::strlen(hold.name);
            std::memcpy(line, hold.name, length);
            line[length] = '\n';
            static_cast<void>(realWrite(fd, line, length + 1));
            ::close(fd);
        }
    }
    ::kill(::getpid(), hold.signal);
    errno = saved;
    holding.store(false);
}

}  // namespace

extern "C" {

ssize_t write(int fd, const void* bytes, size_t size) {
    if (const Hold* hold = due(Point::temporaryWrite); hold && isTemporary(fd))
        holdHere(*hold);
    const ssize_t result = realWrite(fd, bytes, size);
    // A write cut short is followed by one of the rest: the hold comes after
    // the write that took the last of what was given.
    if (const Hold* hold = due(Point::terminal);
        hold && result == static_cast<ssize_t>(size) && size > 0 && ::isatty(fd))
        holdHere(*hold);
    return result;
}

ssize_t pread(int fd, void* bytes, size_t size, off_t offset) {
    if (const Hold* hold = due(Point::areaRead); hold && isAreaFile(fd))
        holdHere(*hold);
    return realPread(fd, bytes, size, offset);
}

ssize_t pread64(int fd, void* bytes, size_t size, off_t offset) {
    if (const Hold* hold = due(Point::areaRead); hold && isAreaFile(fd))
        holdHere(*hold);
    return realPread64(fd, bytes, size, offset);
}

int open(const char* path, int flags, ...) {
    mode_t mode = 0;
    if (flags & (O_CREAT | O_TMPFILE)) {
        va_list arguments;
        va_start(arguments, flags);
        mode = static_cast<mode_t>(va_arg(arguments, int));
        va_end(arguments);
    }
    const int fd = realOpen(path, flags, mode);
    if (const Hold* hold = due(Point::temporary); hold && fd >= 0 && (flags & O_CREAT) && isTemporaryName(path))
        holdHere(*hold);
    return fd;
}

int openat(int directory, const char* path, int flags, ...) {
    mode_t mode = 0;
    if (flags & (O_CREAT | O_TMPFILE)) {
        va_list arguments;
        va_start(arguments, flags);
        mode = static_cast<mode_t>(va_arg(arguments, int));
        va_end(arguments);
    }
    const int fd = realOpenAt(directory, path, flags, mode);
    if (const Hold* hold = due(Point::temporary); hold && fd >= 0 && (flags & O_CREAT) && isTemporaryName(path))
        holdHere(*hold);
    return fd;
}

}  // extern "C"
