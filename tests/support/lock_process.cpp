#include "support/lock_process.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

namespace arecon::testing {
namespace {

bool isWriteLock(LockKind kind) {
    return kind == LockKind::fcntlWrite || kind == LockKind::fcntlWriteFromTheEnd || kind == LockKind::flockExclusive;
}

// A read lock must be possible on a file only readable, as a reader would
// open it; a write lock needs the file open for writing.
int openFor(const std::string& path, LockKind kind) {
    return ::open(path.c_str(), isWriteLock(kind) ? O_RDWR : O_RDONLY);
}

bool takeLock(int fd, LockKind kind) {
    if (kind == LockKind::flockExclusive || kind == LockKind::flockShared)
        return ::flock(fd, (kind == LockKind::flockExclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0;
    struct flock lock {};
    lock.l_type = kind == LockKind::fcntlRead ? F_RDLCK : F_WRLCK;
    lock.l_whence = kind == LockKind::fcntlWriteFromTheEnd ? SEEK_END : SEEK_SET;
    return ::fcntl(fd, F_SETLK, &lock) == 0;
}

}  // namespace

const char* lockKindName(LockKind kind) {
    switch (kind) {
    case LockKind::fcntlWrite: return "fcntl write lock";
    case LockKind::fcntlWriteFromTheEnd: return "fcntl write lock from the end";
    case LockKind::fcntlRead: return "fcntl read lock";
    case LockKind::flockExclusive: return "exclusive flock";
    case LockKind::flockShared: return "shared flock";
    }
    return "?";
}

bool anotherProcessGets(const std::string& path, LockKind kind) {
    const pid_t pid = ::fork();
    if (pid < 0)
        throw std::runtime_error("fork");
    if (pid == 0) {
        const int fd = openFor(path, kind);
        ::_exit(fd < 0 ? 2 : takeLock(fd, kind) ? 0 : 1);
    }
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) > 1)
        throw std::runtime_error("the locking process could not open " + path);
    return WEXITSTATUS(status) == 0;
}

LockingProcess::LockingProcess(const std::string& path, LockKind kind) {
    int ready[2];
    int release[2];
    if (::pipe(ready) != 0)
        throw std::runtime_error("pipe");
    if (::pipe(release) != 0) {
        ::close(ready[0]);
        ::close(ready[1]);
        throw std::runtime_error("pipe");
    }
    pid_ = ::fork();
    if (pid_ < 0) {
        for (const int fd : {ready[0], ready[1], release[0], release[1]})
            ::close(fd);
        throw std::runtime_error("fork");
    }
    if (pid_ == 0) {
        ::close(ready[0]);
        ::close(release[1]);  // so that the parent's close reads as the end
        const int fd = openFor(path, kind);
        const char ok = fd >= 0 && takeLock(fd, kind) ? 'y' : 'n';
        [[maybe_unused]] auto w = ::write(ready[1], &ok, 1);
        char c;
        [[maybe_unused]] auto r = ::read(release[0], &c, 1);
        ::_exit(0);
    }
    ::close(ready[1]);
    ::close(release[0]);
    release_ = release[1];
    // The answer comes only once the lock is taken or refused, so the test
    // goes on with the lock in place.
    char ok = 'n';
    [[maybe_unused]] auto r = ::read(ready[0], &ok, 1);
    ::close(ready[0]);
    locked_ = ok == 'y';
}

LockingProcess::~LockingProcess() {
    letGo();
}

void LockingProcess::letGo() {
    if (pid_ <= 0)
        return;
    ::close(release_);
    release_ = -1;
    // Waiting for the end makes sure the lock is gone when letGo returns.
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
}

}  // namespace arecon::testing
