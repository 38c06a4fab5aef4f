// Loaded into the program under test with LD_PRELOAD. Each call that
// writes a regular file, makes a file or directory durable, or gives a
// file its name goes to the log named by ARECON_SYNC_LOG as one line:
//
//   write PATH
//   fsync PATH            (or fdatasync; "failed" after it when made to fail)
//   rename FROM TO        (renameat and renameat2 too, logged as rename)
//
// Paths are absolute with their directories resolved, so the test can
// compare them with its own. ARECON_SYNC_FAIL=file makes every flush of a
// regular file fail with EIO; ARECON_SYNC_FAIL=directory every flush of a
// directory. ARECON_SYNC_STOP=fsync stops the program (SIGSTOP) right
// before its first flush of a regular file, the new output's, so that a
// test can change the world between the writing and the rename and then
// let it go on (SIGCONT). The calls themselves are the C library's, found behind this
// library with dlsym.
#include "descriptor_path.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

template <typename Function>
Function next(const char* name) {
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

using WriteCall = ssize_t (*)(int, const void*, size_t);
using SyncCall = int (*)(int);
using RenameCall = int (*)(const char*, const char*);
using RenameAtCall = int (*)(int, const char*, int, const char*);
using RenameAt2Call = int (*)(int, const char*, int, const char*, unsigned);
using SetAttributeCall = int (*)(int, const char*, const void*, size_t, int);

// Written with the C library's own write, never this library's.
void logLine(const std::string& line) {
    const char* log = std::getenv("ARECON_SYNC_LOG");
    if (!log || !*log)
        return;
    const int saved = errno;
    const int fd = ::open(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd >= 0) {
        static const WriteCall realWrite = next<WriteCall>("write");
        const std::string text = line + "\n";
        static_cast<void>(realWrite(fd, text.data(), text.size()));
        ::close(fd);
    }
    errno = saved;
}

std::string pathOfDescriptor(int fd) {
    char target[PATH_MAX];
    const std::size_t length = preload::pathOf(fd, target, sizeof target);
    return length == 0 ? std::string("?") : std::string(target, length);
}

// The name with its directory resolved; the name itself may not exist
// (yet, or any more).
std::string resolvedName(int directoryFd, const char* name) {
    std::string text = name;
    if (text.empty() || text[0] != '/') {
        std::string base;
        if (directoryFd == AT_FDCWD) {
            char cwd[PATH_MAX];
            base = ::getcwd(cwd, sizeof cwd) ? cwd : "?";
        } else {
            base = pathOfDescriptor(directoryFd);
        }
        text = base + "/" + text;
    }
    const std::size_t slash = text.rfind('/');
    const std::string directory = slash == 0 ? "/" : text.substr(0, slash);
    char resolved[PATH_MAX];
    if (!::realpath(directory.c_str(), resolved))
        return text;
    return std::string(resolved) + (std::strcmp(resolved, "/") == 0 ? "" : "/") + text.substr(slash + 1);
}

bool failsFlushOf(int fd) {
    const char* fail = std::getenv("ARECON_SYNC_FAIL");
    struct stat status {};
    if (!fail || ::fstat(fd, &status) != 0)
        return false;
    return (std::strcmp(fail, "file") == 0 && S_ISREG(status.st_mode)) ||
           (std::strcmp(fail, "directory") == 0 && S_ISDIR(status.st_mode));
}

int flush(const char* call, SyncCall real, int fd) {
    const std::string line = std::string(call) + " " + pathOfDescriptor(fd);
    if (failsFlushOf(fd)) {
        logLine(line + " failed");
        errno = EIO;
        return -1;
    }
    const int result = real(fd);
    logLine(result == 0 ? line : line + " failed");
    return result;
}

void logRename(int result, int fromFd, const char* from, int toFd, const char* to) {
    if (result == 0)
        logLine("rename " + resolvedName(fromFd, from) + " " + resolvedName(toFd, to));
}

void stopBeforeFirstFlushOf(int fd) {
    static bool stopped = false;
    const char* stop = std::getenv("ARECON_SYNC_STOP");
    struct stat status {};
    if (stopped || !stop || std::strcmp(stop, "fsync") != 0 || ::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode))
        return;
    stopped = true;
    ::raise(SIGSTOP);
}

}  // namespace

extern "C" {

ssize_t write(int fd, const void* bytes, size_t size) {
    static const WriteCall real = next<WriteCall>("write");
    struct stat status {};
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode))
        logLine("write " + pathOfDescriptor(fd));
    return real(fd, bytes, size);
}

int fsync(int fd) {
    static const SyncCall real = next<SyncCall>("fsync");
    stopBeforeFirstFlushOf(fd);
    return flush("fsync", real, fd);
}

int fdatasync(int fd) {
    static const SyncCall real = next<SyncCall>("fdatasync");
    return flush("fdatasync", real, fd);
}

// A file system that holds no extended attributes, for the new file only:
// the old one keeps those it has.
int fsetxattr(int fd, const char* name, const void* value, size_t size, int flags) {
    static const SetAttributeCall real = next<SetAttributeCall>("fsetxattr");
    const char* fail = std::getenv("ARECON_SYNC_FAIL");
    if (fail && std::strcmp(fail, "attributes") == 0) {
        errno = EOPNOTSUPP;
        return -1;
    }
    return real(fd, name, value, size, flags);
}

int rename(const char* from, const char* to) {
    static const RenameCall real = next<RenameCall>("rename");
    const int result = real(from, to);
    logRename(result, AT_FDCWD, from, AT_FDCWD, to);
    return result;
}

int renameat(int fromFd, const char* from, int toFd, const char* to) {
    static const RenameAtCall real = next<RenameAtCall>("renameat");
    const int result = real(fromFd, from, toFd, to);
    logRename(result, fromFd, from, toFd, to);
    return result;
}

int renameat2(int fromFd, const char* from, int toFd, const char* to, unsigned flags) {
    static const RenameAt2Call real = next<RenameAt2Call>("renameat2");
    const int result = real(fromFd, from, toFd, to, flags);
    logRename(result, fromFd, from, toFd, to);
    return result;
}

}  // extern "C"
