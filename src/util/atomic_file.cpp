#include "util/atomic_file.h"

#include "util/phase_times.h"

#include "util/file_error.h"
#include "util/io.h"
#include "util/path.h"
#include "util/signal_cleanup.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

namespace arecon {

namespace {

constexpr std::string_view temporaryEnd = ".tmp";
constexpr std::size_t temporaryHexDigits = 16;

// A link in a directory that every user may write to and only the owners
// of entries may delete from (/tmp, a shared spool) can be planted by any
// user at any name. Such a link is followed only when it belongs to this
// user or to the directory's owner: the kernel's protected-symlinks rule,
// which does not guard links this program resolves itself.
bool mayFollow(const std::string& link, const struct stat& linkStatus) {
    const std::string directory = directoryOf(link);
    struct stat status {};
    if (::stat(directory.empty() ? "." : directory.c_str(), &status) != 0) return false;
    const bool shared = (status.st_mode & S_ISVTX) != 0 && (status.st_mode & S_IWOTH) != 0;
    return !shared || linkStatus.st_uid == ::geteuid() || linkStatus.st_uid == status.st_uid;
}

// Follows a chain of symbolic links to the name that is no link (or does
// not exist yet: a dangling link creates the file it names, as a direct
// open would). Relative link texts are taken from the link's directory.
int resolveLinks(const std::string& path, std::string& resolved) {
    std::string current = path;
    for (int depth = 0;; ++depth) {
        struct stat status {};
        if (::lstat(current.c_str(), &status) != 0) {
            if (errno != ENOENT) return errno;
            resolved = std::move(current);
            return 0;
        }
        if (!S_ISLNK(status.st_mode)) {
            resolved = std::move(current);
            return 0;
        }
        if (depth >= 40) return ELOOP;
        if (!mayFollow(current, status)) return refusedForeignLink;
        std::vector<char> buffer(static_cast<std::size_t>(status.st_size > 0 ? status.st_size : 255) + 1);
        ssize_t length = 0;
        for (;;) {
            length = ::readlink(current.c_str(), buffer.data(), buffer.size());
            if (length < 0) return errno;
            if (static_cast<std::size_t>(length) < buffer.size()) break;
            buffer.resize(buffer.size() * 2);  // the link changed under us
        }
        std::string target(buffer.data(), static_cast<std::size_t>(length));
        current = (!target.empty() && target[0] == '/') ? target : joinPath(directoryOf(current), target);
    }
}

// The standard output or standard error that path leads to, when it is no
// regular file: /dev/stdout and its kind are how a user sends the output
// to a pipe or the terminal. -1 otherwise.
int standardStreamAt(const std::string& path) {
    struct stat named {};
    if (::stat(path.c_str(), &named) != 0 || S_ISREG(named.st_mode)) return -1;
    for (const int fd : {STDOUT_FILENO, STDERR_FILENO}) {
        struct stat open {};
        if (::fstat(fd, &open) == 0 && identityOf(open) == identityOf(named)) return fd;
    }
    return -1;
}

// ".NAME." followed by the hexadecimal digits and ".tmp": the part before
// the digits. The name is cut to stay under the file system's name limit
// however long the target's name is.
std::string temporaryPrefix(const std::string& target) {
    return "." + target.substr(target.rfind('/') + 1, 200) + ".";
}

bool isTemporaryOf(std::string_view name, std::string_view prefix) {
    if (name.size() != prefix.size() + temporaryHexDigits + temporaryEnd.size()) return false;
    if (!name.starts_with(prefix) || !name.ends_with(temporaryEnd)) return false;
    const std::string_view digits = name.substr(prefix.size(), temporaryHexDigits);
    return std::all_of(digits.begin(), digits.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

std::string temporaryName(const std::string& target) {
    static std::mt19937_64 generator{std::random_device{}() ^ static_cast<std::uint64_t>(::getpid())};
    char digits[temporaryHexDigits + 1];
    std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(generator()));
    return joinPath(directoryOf(target), temporaryPrefix(target) + digits + std::string(temporaryEnd));
}

int lockExclusively(int fd, int how) {
    while (::flock(fd, how) != 0) {
        if (errno != EINTR) return errno;
    }
    return 0;
}

// Whether the name still leads to the file the descriptor holds: a name
// another run removed, or that now names another file, is not ours.
bool nameLeadsTo(const std::string& path, int fd) {
    struct stat named {};
    struct stat held {};
    return ::lstat(path.c_str(), &named) == 0 && ::fstat(fd, &held) == 0 && identityOf(named) == identityOf(held);
}

}  // namespace

std::size_t removeStaleTemporaries(const std::string& target) {
    const std::string directory = directoryOf(target);
    const std::string prefix = temporaryPrefix(target);
    std::vector<std::string> names;
    {
        const std::unique_ptr<DIR, int (*)(DIR*)> listing(::opendir(directory.empty() ? "." : directory.c_str()),
                                                          ::closedir);
        if (!listing) return 0;
        while (const dirent* entry = ::readdir(listing.get()))
            if (isTemporaryOf(entry->d_name, prefix)) names.emplace_back(entry->d_name);
    }
    std::size_t removed = 0;
    for (const std::string& name : names) {
        const std::string path = joinPath(directory, name);
        constexpr int flags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
        UniqueFd fd(::open(path.c_str(), O_RDONLY | flags));
        if (!fd && errno == EACCES) fd.reset(::open(path.c_str(), O_WRONLY | flags));
        struct stat status {};
        if (!fd || ::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode)) continue;
        // Every run holds its own temporary locked until it is renamed or
        // removed: a lock that can be had means the run that made the file
        // is gone.
        if (lockExclusively(fd.get(), LOCK_EX | LOCK_NB) != 0) continue;
        if (nameLeadsTo(path, fd.get()) && ::unlink(path.c_str()) == 0) ++removed;
    }
    return removed;
}

AtomicFile::~AtomicFile() { discard(); }

void AtomicFile::discard() {
    if (!temporaryPath_.empty()) {
        // Removed while still locked, so that no other run takes it for a
        // dead run's and removes it too.
        ::unlink(temporaryPath_.c_str());
        clearPendingRemoval();
    }
    fd_.reset();
    temporaryPath_.clear();
}

int AtomicFile::open(const std::string& path, std::span<const FileIdentity> inputs) {
    discard();
    refusedInput_ = 0;
    if (path.empty()) return ENOENT;

    if (const int stream = standardStreamAt(path); stream >= 0) {
        fd_.reset(::fcntl(stream, F_DUPFD_CLOEXEC, 0));
        if (!fd_) return errno;
        targetPath_ = path;
        return 0;
    }

    std::string target;
    if (const int error = resolveLinks(path, target)) return error;
    struct stat status {};
    const bool exists = ::lstat(target.c_str(), &status) == 0;
    if (!exists && errno != ENOENT) return errno;
    if (exists) {
        // A device cannot be replaced, and opening a pipe without a reader
        // would wait for one forever.
        if (S_ISDIR(status.st_mode)) return EISDIR;
        if (!S_ISREG(status.st_mode)) return refusedNotRegularFile;
        const auto input = std::find(inputs.begin(), inputs.end(), identityOf(status));
        if (input != inputs.end()) {
            refusedInput_ = static_cast<std::size_t>(input - inputs.begin());
            return refusedInputFile;
        }
        // Renaming over a file needs only the directory's permission; a file
        // the user has made read-only must still stop the run.
        const UniqueFd probe(::open(target.c_str(), O_WRONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
        if (!probe) return errno;
    }

    // Temporaries of runs that were killed would otherwise pile up until
    // the disk is full.
    removeStaleTemporaries(target);

    const mode_t mode = exists ? (status.st_mode & 0777) : 0666;
    for (int attempt = 0; !fd_; ++attempt) {
        std::string temporary;
        {
            // A signal between creating the temporary and registering it
            // would leave it behind: it waits until the registration is done.
            const SignalsDeferred deferred;
            temporary = temporaryName(target);
            if (!registerPendingRemoval(temporary)) return ENAMETOOLONG;
            fd_.reset(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
            if (!fd_) {
                const int error = errno;
                clearPendingRemoval();
                if (error != EEXIST || attempt >= 100) return error;
                continue;
            }
        }
        // Another run that cleans up may have found the file in the moment
        // before it was locked and removed it; then a new name is taken. A
        // file system that has no locks (some network mounts) still takes
        // the output: there no run can tell a dead run's temporary, so none
        // is ever removed.
        if (const int error = lockExclusively(fd_.get(), LOCK_EX);
            error != 0 && error != ENOLCK && error != EOPNOTSUPP && error != ENOSYS) {
            ::unlink(temporary.c_str());
            clearPendingRemoval();
            fd_.reset();
            return error;
        }
        if (!nameLeadsTo(temporary, fd_.get())) {
            clearPendingRemoval();
            fd_.reset();
            if (attempt >= 100) return EAGAIN;
            continue;
        }
        temporaryPath_ = std::move(temporary);
    }
    targetPath_ = std::move(target);
    if (!exists) return 0;

    // The file is replaced, not rewritten: the new one must be the old one
    // to whoever reads it, the BBS's own user among them.
    struct stat created {};
    if (::fstat(fd_.get(), &created) != 0) {
        const int error = errno;
        discard();
        return error;
    }
    if ((created.st_uid != status.st_uid || created.st_gid != status.st_gid) &&
        ::fchown(fd_.get(), status.st_uid, status.st_gid) != 0) {
        discard();
        return refusedOwnerNotKept;
    }
    // The umask applied at creation may have taken bits the old file had.
    if (::fchmod(fd_.get(), mode) != 0) {
        const int error = errno;
        discard();
        return error;
    }
    return 0;
}

int AtomicFile::write(std::string_view bytes) {
    if (!fd_) return EBADF;
    if (const int error = writeAll(fd_.get(), bytes)) return error;
    written_ += bytes.size();
    // The disk starts on what is written while the rest is made, so the
    // fsync of commit() has less left to wait for. Only a hint: a kernel
    // or a file system that cannot take it loses nothing.
    if (!temporaryPath_.empty() && written_ - writtenBack_ >= writeBackStep) {
        static_cast<void>(::sync_file_range(fd_.get(), static_cast<off_t>(writtenBack_),
                                            static_cast<off_t>(written_ - writtenBack_), SYNC_FILE_RANGE_WRITE));
        writtenBack_ = written_;
    }
    return 0;
}

int AtomicFile::commit() {
    if (!fd_) return EBADF;
    if (temporaryPath_.empty()) return ::close(fd_.release()) == 0 ? 0 : errno;
    markPhase("write");
    if (::fsync(fd_.get()) != 0) {
        const int error = errno;
        discard();
        return error;
    }
    markPhase("fsync");
    // Renamed while the lock is still held: until then another run could
    // take the temporary for a dead run's.
    if (::rename(temporaryPath_.c_str(), targetPath_.c_str()) != 0) {
        const int error = errno;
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
    return 0;
}

}  // namespace arecon
