#include "util/atomic_file.h"

#include "util/file_identity.h"
#include "util/io.h"
#include "util/path.h"
#include "util/interrupt_cleanup.h"
#include "util/phase_times.h"
#include "util/temporary_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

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

namespace {

// The names of a file's extended attributes, by its name (the old file,
// which need not be readable) or by its descriptor (the temporary). A file
// system that holds none gives none.
template <typename List>
bool attributeNames(List list, std::vector<std::string>& names) {
    names.clear();
    std::vector<char> buffer;
    for (;;) {
        const ssize_t size = list(nullptr, 0);
        if (size < 0) return errno == ENOTSUP;
        buffer.resize(static_cast<std::size_t>(size));
        const ssize_t got = size == 0 ? 0 : list(buffer.data(), buffer.size());
        if (got < 0 && errno == ERANGE) continue;  // grown in between
        if (got < 0) return false;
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
        if (size < 0) return false;
        value.resize(static_cast<std::size_t>(size));
        const ssize_t got = size == 0 ? 0 : get(name.c_str(), value.data(), value.size());
        if (got < 0 && errno == ERANGE) continue;
        if (got < 0) return false;
        value.resize(static_cast<std::size_t>(got));
        return true;
    }
}

}  // namespace

// The access and default ACLs are extended attributes (system.posix_acl_*),
// so copying every attribute carries them with the rest; one the old file
// lacks (an ACL inherited from the directory) is taken off the new one.
Error AtomicFile::keepAttributes() {
    const int fd = fd_.get();
    const char* const old = targetPath_.c_str();
    std::vector<std::string> oldNames;
    std::vector<std::string> newNames;
    if (!attributeNames([&](char* list, std::size_t size) { return ::llistxattr(old, list, size); }, oldNames) ||
        !attributeNames([&](char* list, std::size_t size) { return ::flistxattr(fd, list, size); }, newNames))
        return refused(Refusal::attributesNotKept, targetPath_);
    std::string oldValue;
    std::string newValue;
    for (const std::string& name : oldNames) {
        if (!attributeValue([&](const char* n, void* v, std::size_t s) { return ::lgetxattr(old, n, v, s); }, name,
                            oldValue))
            return refused(Refusal::attributesNotKept, targetPath_);
        if (attributeValue([&](const char* n, void* v, std::size_t s) { return ::fgetxattr(fd, n, v, s); }, name,
                           newValue) &&
            newValue == oldValue)
            continue;
        if (::fsetxattr(fd, name.c_str(), oldValue.data(), oldValue.size(), 0) != 0)
            return refused(Refusal::attributesNotKept, targetPath_);
    }
    for (const std::string& name : newNames) {
        if (std::find(oldNames.begin(), oldNames.end(), name) != oldNames.end()) continue;
        // The system's own security label of a new file is its policy's to
        // give, not the old file's to take away.
        if (::fremovexattr(fd, name.c_str()) != 0 && !name.starts_with("security."))
            return refused(Refusal::attributesNotKept, targetPath_);
    }
    return {};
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
    if (Error error = keepAttributes()) return error;
    // Last: fchown clears the set-ID bits, and the umask applied at
    // creation may have taken others. With an ACL the group bits are its
    // mask, which this sets back to the old file's own.
    const mode_t mode = old.st_mode & 07777;
    if (::fchmod(fd_.get(), mode) != 0) return lastSystemError(targetPath_);
    // A set-group-ID bit for a group the user is not in is dropped without
    // a word.
    if (::fstat(fd_.get(), &created) != 0) return lastSystemError(targetPath_);
    if ((created.st_mode & 07777) != mode) return refused(Refusal::modeNotKept, targetPath_);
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
    if (Error error = beforeReplacing_ ? beforeReplacing_() : Error{}) {
        discard();
        return error;
    }
    // Renamed while the lock is still held: until then another run could
    // take the temporary for a dead run's.
    if (::rename(temporaryPath_.c_str(), targetPath_.c_str()) != 0) {
        Error error = lastSystemError(targetPath_);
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
    // does not make the run fail.
    const std::string directory = directoryOf(targetPath_);
    const UniqueFd directoryFd(::open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (directoryFd) static_cast<void>(::fsync(directoryFd.get()));
    markPhase("rename");
    return {};
}

}  // namespace arecon
