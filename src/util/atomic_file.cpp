#include "util/atomic_file.h"

#include "util/file_identity.h"
#include "util/io.h"
#include "util/path.h"
#include "util/interrupt_cleanup.h"
#include "util/phase_times.h"
#include "util/temporary_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace arecon {

Error AtomicFile::openReplacing(const std::string& target) {
    discard();
    unchanged_ = false;
    written_ = writtenBack_ = 0;
    if (target.empty()) return systemError(ENOENT, target);
    struct stat status {};
    const bool exists = ::lstat(target.c_str(), &status) == 0;
    if (!exists && errno != ENOENT) return lastSystemError(target);
    // Temporaries of runs that were killed would otherwise pile up until
    // the disk is full.
    removeStaleTemporaries(target);
    const unsigned mode = exists ? (status.st_mode & 0777) : 0666;
    if (Error error = createTemporaryBeside(target, mode, fd_, temporaryPath_)) return error;
    targetPath_ = target;
    if (!exists) return {};
    startComparing();
    if (Error error = keepOwnerAndMode()) {
        discard();
        return error;
    }
    return {};
}

// Another program that rewrote the target in place, or put another file
// in its place, since it was opened has made the comparison worthless.
bool AtomicFile::oldStillInPlace() const {
    struct stat now {};
    struct stat named {};
    return ::fstat(old_.get(), &now) == 0 && ::lstat(targetPath_.c_str(), &named) == 0 &&
           identityOf(now) == identityOf(oldStatus_) && identityOf(named) == identityOf(oldStatus_) &&
           now.st_size == oldStatus_.st_size && now.st_mtim.tv_sec == oldStatus_.st_mtim.tv_sec &&
           now.st_mtim.tv_nsec == oldStatus_.st_mtim.tv_nsec;
}

// The file is replaced, not rewritten: the new one must be the old one to
// whoever reads it, the BBS's own user among them.
Error AtomicFile::keepOwnerAndMode() {
    struct stat old {};
    struct stat created {};
    if (::lstat(targetPath_.c_str(), &old) != 0 || ::fstat(fd_.get(), &created) != 0)
        return lastSystemError(targetPath_);
    if ((created.st_uid != old.st_uid || created.st_gid != old.st_gid) &&
        ::fchown(fd_.get(), old.st_uid, old.st_gid) != 0)
        return refused(Refusal::ownerNotKept, targetPath_);
    // The umask applied at creation may have taken bits the old file had.
    if (::fchmod(fd_.get(), old.st_mode & 0777) != 0) return lastSystemError(targetPath_);
    return {};
}

Error AtomicFile::write(std::string_view bytes) {
    if (!fd_) return systemError(EBADF, targetPath_);
    if (const int error = writeAll(fd_.get(), bytes)) return systemError(error, targetPath_);
    compareWithOld(bytes);
    written_ += bytes.size();
    // The disk starts on what is written while the rest is made, so the
    // fsync of commit() has less left to wait for. Only a hint: a kernel
    // or a file system that cannot take it loses nothing.
    if (!temporaryPath_.empty() && written_ - writtenBack_ >= writeBackStep) {
        static_cast<void>(::sync_file_range(fd_.get(), static_cast<off_t>(writtenBack_),
                                            static_cast<off_t>(written_ - writtenBack_), SYNC_FILE_RANGE_WRITE));
        writtenBack_ = written_;
    }
    return {};
}

Error AtomicFile::commit() {
    if (!fd_) return systemError(EBADF, targetPath_);
    if (temporaryPath_.empty()) return ::close(fd_.release()) == 0 ? Error{} : lastSystemError(targetPath_);
    markPhase("write");
    if (equalsOld()) {
        discard();
        unchanged_ = true;
        markPhase("compare");
        return {};
    }
    stopComparing();
    if (::fsync(fd_.get()) != 0) {
        Error error = lastSystemError(targetPath_);
        discard();
        return error;
    }
    markPhase("fsync");
    // Renamed while the lock is still held: until then another run could
    // take the temporary for a dead run's.
    if (::rename(temporaryPath_.c_str(), targetPath_.c_str()) != 0) {
        Error error = lastSystemError(targetPath_);
        discard();
        return error;
    }
    temporaryPath_.clear();
    clearPendingRemoval();
    // The contents are on the disk already; a close that fails now cannot
    // undo the rename, and the new file is whole.
    fd_.reset();
    // Make the new name itself durable; a directory that cannot be synced
    // does not make the run fail.
    const std::string directory = directoryOf(targetPath_);
    const UniqueFd directoryFd(::open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (directoryFd) static_cast<void>(::fsync(directoryFd.get()));
    markPhase("rename");
    return {};
}

}  // namespace arecon
