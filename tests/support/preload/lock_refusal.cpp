// Loaded into the program under test with LD_PRELOAD. A shared flock of
// the file whose name (the last part of its path) is ARECON_LOCK_FILE fails
// with the errno value ARECON_LOCK_ERRNO, as a file system whose locks
// cannot be had fails it: an NFS mount without its lock daemon answers
// ENOLCK. Every other call is the C library's, found behind this library
// with dlsym.
#include <dlfcn.h>
#include <limits.h>
#include <stdio.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using FlockCall = int (*)(int, int);

bool isNamedFile(int fd) {
    const char* wanted = std::getenv("ARECON_LOCK_FILE");
    if (!wanted || !*wanted)
        return false;
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char target[PATH_MAX];
    const ssize_t length = ::readlink(link, target, sizeof target - 1);
    if (length <= 0)
        return false;
    const std::string path(target, static_cast<std::size_t>(length));
    return path.substr(path.rfind('/') + 1) == wanted;
}

}  // namespace

extern "C" int flock(int fd, int operation) {
    static const FlockCall real = reinterpret_cast<FlockCall>(::dlsym(RTLD_NEXT, "flock"));
    const char* code = std::getenv("ARECON_LOCK_ERRNO");
    if ((operation & LOCK_SH) != 0 && code && *code && isNamedFile(fd)) {
        errno = std::atoi(code);
        return -1;
    }
    return real(fd, operation);
}
