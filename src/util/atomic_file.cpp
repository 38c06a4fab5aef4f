#include "util/atomic_file.h"

#include "util/file_identity.h"
#include "util/interrupt_cleanup.h"
#include "util/io.h"
#include "util/path.h"
#include "util/temporary_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

namespace arecon {

Error AtomicFile::openReplacing(WalkedPath target) {
    discard();
    unchanged_ = false;
    written_ = writtenBack_ = 0;
    target_ = std::move(target);
    replacing_ = true;
    replacesExisting_ = false;
    if (target_.name.empty())
        return systemError(ENOENT, target_.path);
    const Result<struct stat> found = statusAt(target_);
    if (!found && !found.error().is(ENOENT))
        return found.error();
    const bool exists = static_cast<bool>(found);
    struct stat status {};
    if (exists)
        status = *found;
    // Temporaries of runs that were killed would otherwise pile up until
    // the disk is full.
    removeStaleTemporaries(target_);
    const unsigned mode = exists ? (status.st_mode & 0777) : 0666;
    // Renaming over a file needs only the directory's permission; a file
    // the user has made read-only (or immutable, or on a read-only mount)
    // must still stop the run, with the error a direct open would give.
    // Asked without opening it: a file kept unchanged is never opened for
    // writing.
    Error notMade;
    if (exists &&
        ::faccessat(target_.directory.get(), target_.name.c_str(), W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) != 0)
        notMade = lastSystemError(target_.path);
    else
        notMade = takeTemporary(createTemporaryBeside(target_, mode));
    if (!exists)
        return notMade;
    replacesExisting_ = true;
    replaced_ = status;
    startComparing();
    if (notMade)
        return failTemporary(std::move(notMade), true);
    // What the new file could not be given is no matter either while the
    // old one may be kept.
    if (Error error = keepOwnerAndMode())
        return failTemporary(std::move(error), true);
    return {};
}

// The temporary goes; while the text still equals the old one, the error
// waits for the first byte that differs.
Error AtomicFile::failTemporary(Error error, bool atOpen) {
    if (!temporaryPath_.empty())
        removeTemporary(target_, temporaryPath_, fd_);
    temporaryPath_.clear();
    fd_.reset();
    // The temporary's random name would tell the sysop nothing.
    error.path = target_.path;
    if (!same_) {
        discard();
        return error;
    }
    deferred_ = std::move(error);
    deferredAtOpen_ = atOpen;
    return {};
}

// Another program that rewrote the target in place, or put another file
// in its place, since it was opened has made the comparison worthless.
// The change time is the one a rewrite cannot set back: a same-size
// write with the old modification time put back, or one through a
// shared mapping, still moves it.
bool AtomicFile::oldStillInPlace() const {
    struct stat now {};
    const auto sameTime = [](const timespec& a, const timespec& b) {
        return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
    };
    if (::fstat(old_.get(), &now) != 0)
        return false;
    const Result<struct stat> named = statusAt(target_);
    return named && identityOf(now) == identityOf(oldStatus_) && identityOf(*named) == identityOf(oldStatus_) &&
           now.st_size == oldStatus_.st_size && sameTime(now.st_mtim, oldStatus_.st_mtim) &&
           sameTime(now.st_ctim, oldStatus_.st_ctim);
}

namespace {

// The names of a file's extended attributes, through a descriptor of it or
// the name of one. A file system that holds none gives none.
template <typename List>
bool attributeNames(List list, std::vector<std::string>& names) {
    names.clear();
    std::vector<char> buffer;
    for (;;) {
        const ssize_t size = list(nullptr, 0);
        if (size < 0)
            return errno == ENOTSUP;
        buffer.resize(static_cast<std::size_t>(size));
        const ssize_t got = size == 0 ? 0 : list(buffer.data(), buffer.size());
        if (got < 0 && errno == ERANGE)
            continue;  // grown in between
        if (got < 0)
            return false;
        for (std::size_t at = 0; at < static_cast<std::size_t>(got);) {
            names.emplace_back(buffer.data() + at);
            at += names.back().size() + 1;
        }
        return true;
    }
}

template <typename Get>
bool attributeValue(Get get, const std::string& name, std::string& value) {
    for (;;) {
        const ssize_t size = get(name.c_str(), nullptr, 0);
        if (size < 0)
            return false;
        value.resize(static_cast<std::size_t>(size));
        const ssize_t got = size == 0 ? 0 : get(name.c_str(), value.data(), value.size());
        if (got < 0 && errno == ERANGE)
            continue;
        if (got < 0)
            return false;
        value.resize(static_cast<std::size_t>(got));
        return true;
    }
}

}  // namespace

// The access and default ACLs are extended attributes (system.posix_acl_*),
// so copying every attribute carries them with the rest; one the old file
// lacks (an ACL inherited from the directory) is taken off the new one.
// The old file's are read through the descriptor it is compared by; one
// that may not be read (a file its user may only write) is reached
// through a descriptor that only names it, which the system's attribute
// calls take by its name under /proc.
Error AtomicFile::keepAttributes() {
    const int fd = fd_.get();
    UniqueFd named;
    std::string namedPath;
    if (!old_) {
        named.reset(::openat(target_.directory.get(), target_.name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        if (!named)
            return refused(Refusal::attributesNotKept, target_.path);
        namedPath = "/proc/self/fd/" + std::to_string(named.get());
    }
    const int old = old_.get();
    const auto listOld = [&](char* list, std::size_t size) {
        return old >= 0 ? ::flistxattr(old, list, size) : ::listxattr(namedPath.c_str(), list, size);
    };
    const auto getOld = [&](const char* name, void* value, std::size_t size) {
        return old >= 0 ? ::fgetxattr(old, name, value, size) : ::getxattr(namedPath.c_str(), name, value, size);
    };
    std::vector<std::string> oldNames;
    std::vector<std::string> newNames;
    if (!attributeNames(listOld, oldNames) ||
        !attributeNames([&](char* list, std::size_t size) { return ::flistxattr(fd, list, size); }, newNames))
        return refused(Refusal::attributesNotKept, target_.path);
    std::string oldValue;
    std::string newValue;
    for (const std::string& name : oldNames) {
        if (!attributeValue(getOld, name, oldValue))
            return refused(Refusal::attributesNotKept, target_.path);
        if (attributeValue([&](const char* n, void* v, std::size_t s) { return ::fgetxattr(fd, n, v, s); }, name,
                           newValue) &&
            newValue == oldValue)
            continue;
        if (::fsetxattr(fd, name.c_str(), oldValue.data(), oldValue.size(), 0) != 0)
            return refused(Refusal::attributesNotKept, target_.path);
    }
    for (const std::string& name : newNames) {
        if (std::find(oldNames.begin(), oldNames.end(), name) != oldNames.end())
            continue;
        // The system's own security label of a new file is its policy's to
        // give, not the old file's to take away.
        if (::fremovexattr(fd, name.c_str()) != 0 && !name.starts_with("security."))
            return refused(Refusal::attributesNotKept, target_.path);
    }
    return {};
}

// The file is replaced, not rewritten: the new one must be the old one to
// whoever reads it, the BBS's own user among them.
Error AtomicFile::keepOwnerAndMode() {
    const struct stat& old = replaced_;
    struct stat created {};
    if (::fstat(fd_.get(), &created) != 0)
        return lastSystemError(target_.path);
    if ((created.st_uid != old.st_uid || created.st_gid != old.st_gid) &&
        ::fchown(fd_.get(), old.st_uid, old.st_gid) != 0)
        return refused(Refusal::ownerNotKept, target_.path);
    if (Error error = keepAttributes())
        return error;
    // Last: fchown clears the set-ID bits, and the umask applied at
    // creation may have taken others. With an ACL the group bits are its
    // mask, which this sets back to the old file's own.
    const mode_t mode = old.st_mode & 07777;
    if (::fchmod(fd_.get(), mode) != 0)
        return lastSystemError(target_.path);
    // A set-group-ID bit for a group the user is not in is dropped without
    // a word.
    if (::fstat(fd_.get(), &created) != 0)
        return lastSystemError(target_.path);
    if ((created.st_mode & 07777) != mode)
        return refused(Refusal::modeNotKept, target_.path);
    return {};
}

Error AtomicFile::write(std::string_view bytes) {
    if (!fd_ && !deferred_)
        return systemError(EBADF, target_.path);
    if (fd_) {
        if (Error error = writeAll(fd_.get(), bytes)) {
            if (Error told = failTemporary(withPath(std::move(error), target_.path), false))
                return told;
        }
    }
    compareWithOld(bytes);
    written_ += bytes.size();
    if (deferred_ && !same_)
        return deferred_;
    // The disk starts on what is written while the rest is made, so the
    // fsync of commit() has less left to wait for. Only a hint: a kernel
    // or a file system that cannot take it loses nothing.
    if (fd_ && written_ - writtenBack_ >= writeBackStep) {
        static_cast<void>(::sync_file_range(fd_.get(), static_cast<off_t>(writtenBack_),
                                            static_cast<off_t>(written_ - writtenBack_), SYNC_FILE_RANGE_WRITE));
        writtenBack_ = written_;
    }
    return {};
}

Error AtomicFile::commit() {
    if (!fd_ && !deferred_)
        return systemError(EBADF, target_.path);
    if (!replacing_)
        return ::close(fd_.release()) == 0 ? Error{} : lastSystemError(target_.path);
    tellStep_(CommitStep::begun);
    // Decided now, on what the old file is now.
    if (equalsOld()) {
        discard();
        unchanged_ = true;
        tellStep_(CommitStep::foundUnchanged);
        return {};
    }
    if (deferred_) {
        Error error = deferred_;
        discard();
        return error;
    }
    // After the last write, which took any set-ID bits and file
    // capabilities off the new file.
    if (Error error = replacesExisting_ ? keepOwnerAndMode() : Error{}) {
        discard();
        return error;
    }
    stopComparing();
    if (::fsync(fd_.get()) != 0) {
        Error error = lastSystemError(target_.path);
        discard();
        return error;
    }
    tellStep_(CommitStep::flushed);
    if (Error error = beforeReplacing_ ? beforeReplacing_(target_) : Error{}) {
        discard();
        return error;
    }
    // Renamed while the lock is still held: until then another run could
    // take the temporary for a dead run's.
    const int directory = target_.directory.get();
    if (::renameat(directory, fileNameOf(temporaryPath_).c_str(), directory, target_.name.c_str()) != 0) {
        Error error = lastSystemError(target_.path);
        discard();
        return error;
    }
    temporaryPath_.clear();
    clearPendingRemoval();
    noteOutputInPlace();
    // The contents are on the disk already; a close that fails now cannot
    // undo the rename, and the new file is whole.
    fd_.reset();
    // Make the new name itself durable; a directory that cannot be synced
    // (or read, which the walk did not need) does not make the run fail.
    const UniqueFd synced(::openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (synced)
        static_cast<void>(::fsync(synced.get()));
    tellStep_(CommitStep::replaced);
    return {};
}

}  // namespace arecon
