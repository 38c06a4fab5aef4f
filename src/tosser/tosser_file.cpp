#include "tosser/tosser_file.h"

#include "util/open_file.h"
#include "util/path.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>

namespace arecon {

namespace {

// A lock held by a writer is refused with EWOULDBLOCK (or EAGAIN, which
// it is on Linux) by either call, and with EACCES by fcntl on some systems;
// anything else, an NFS server without its lock daemon's ENOLCK say, is
// the system's own failure and told in its words.
bool heldByAnother(int code) {
    return code == EWOULDBLOCK || code == EAGAIN || code == EACCES;
}

int lockForReading(int fd) {
    // Both kinds of lock are taken because a writer may use either, and on
    // Linux the one does not see the other.
    struct flock lock {};
    lock.l_type = F_RDLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0;  // the whole file, however it grows
    if (::fcntl(fd, F_SETLK, &lock) != 0)
        return errno;
    return ::flock(fd, LOCK_SH | LOCK_NB) == 0 ? 0 : errno;
}

}  // namespace

Result<OpenFile> openLockedForReading(const std::string& path) {
    const std::string found = findFileAnyCase(path);
    Result<OpenFile> opened = openFollowingOwnedLinks(found, OpenFor::readingWithoutWriters);
    if (!opened)
        return opened.error();
    // A refused file is let go at once: a descriptor kept open would hold
    // the lock taken so far and could still read past the writer's lock.
    if (const int code = lockForReading(opened->fd.get()))
        return systemError(heldByAnother(code) ? EWOULDBLOCK : code, found);
    return opened;
}

std::string_view tosserConfigName() {
    return "IMAIL.CF";
}

}  // namespace arecon
