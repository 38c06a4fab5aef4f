// Loaded into the program under test with LD_PRELOAD. A shared flock of
// the file whose name (the last part of its path) is ARECON_LOCK_FILE fails
// with the errno value ARECON_LOCK_ERRNO, as a file system whose locks
// cannot be had fails it: an NFS mount without its lock daemon answers
// ENOLCK. Every other call is the C library's, found behind this library
// with dlsym.
#include "descriptor_path.h"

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
    char path[PATH_MAX];
    return preload::pathOf(fd, path, sizeof path) > 0 && std::strcmp(preload::baseName(path), wanted) == 0;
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
