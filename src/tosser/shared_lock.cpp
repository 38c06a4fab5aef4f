#include "tosser/shared_lock.h"

#include <fcntl.h>
#include <sys/file.h>

namespace arecon {

bool lockForReading(int fd) {
    // Both kinds of lock are taken because a writer may use either, and on
    // Linux the one does not see the other.
    struct flock lock {};
    lock.l_type = F_RDLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0;  // the whole file, however it grows
    if (::fcntl(fd, F_SETLK, &lock) != 0) return false;
    return ::flock(fd, LOCK_SH | LOCK_NB) == 0;
}

}  // namespace arecon
