#include "util/atomic_file.h"

#include "util/io.h"
#include "util/path.h"
#include "util/signal_cleanup.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <random>
#include <vector>

namespace arecon {

namespace {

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

std::string temporaryName(const std::string& target) {
    static std::mt19937_64 generator{std::random_device{}() ^ static_cast<std::uint64_t>(::getpid())};
    const std::string directory = directoryOf(target);
    // Keep the name under the file system's name limit however long the
    // target's name is.
    const std::string base = target.substr(target.rfind('/') + 1, 200);
    char suffix[24];
    std::snprintf(suffix, sizeof suffix, ".%016llx", static_cast<unsigned long long>(generator()));
    return joinPath(directory, "." + base + suffix + ".tmp");
}

}  // namespace

AtomicFile::~AtomicFile() { discard(); }

void AtomicFile::discard() {
    fd_.reset();
    if (!temporaryPath_.empty()) {
        ::unlink(temporaryPath_.c_str());
        clearPendingRemoval();
    }
    temporaryPath_.clear();
}

int AtomicFile::open(const std::string& path) {
    discard();
    if (path.empty()) return ENOENT;
    std::string target;
    if (const int error = resolveLinks(path, target)) return error;

    struct stat status {};
    const bool exists = ::stat(target.c_str(), &status) == 0;
    if (!exists && errno != ENOENT) return errno;

    if (exists && !S_ISREG(status.st_mode)) {
        // A device or a pipe cannot be replaced; it is what the user asked
        // to write to.
        fd_.reset(::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
        if (!fd_) return errno;
        targetPath_ = std::move(target);
        return 0;
    }
    if (exists) {
        // Renaming over a file needs only the directory's permission; a file
        // the user has made read-only must still stop the run.
        const UniqueFd probe(::open(target.c_str(), O_WRONLY | O_CLOEXEC));
        if (!probe) return errno;
    }

    const mode_t mode = exists ? (status.st_mode & 0777) : 0666;
    std::string temporary;
    {
        // A signal between creating the temporary and registering it would
        // leave it behind: it waits until the registration is done.
        const SignalsDeferred deferred;
        for (int attempt = 0; !fd_; ++attempt) {
            temporary = temporaryName(target);
            if (!registerPendingRemoval(temporary)) return ENAMETOOLONG;
            fd_.reset(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
            if (!fd_) {
                const int error = errno;
                clearPendingRemoval();
                if (error != EEXIST || attempt >= 100) return error;
            }
        }
    }
    temporaryPath_ = std::move(temporary);
    targetPath_ = std::move(target);
    // The umask applied at creation may have taken bits the old file had.
    if (exists && ::fchmod(fd_.get(), mode) != 0) {
        const int error = errno;
        discard();
        return error;
    }
    return 0;
}

int AtomicFile::write(std::string_view bytes) {
    if (!fd_) return EBADF;
    return writeAll(fd_.get(), bytes);
}

int AtomicFile::commit() {
    if (!fd_) return EBADF;
    const bool replacing = !temporaryPath_.empty();
    if (replacing && ::fsync(fd_.get()) != 0) {
        const int error = errno;
        discard();
        return error;
    }
    if (::close(fd_.release()) != 0) {
        const int error = errno;
        discard();
        return error;
    }
    if (!replacing) return 0;
    if (::rename(temporaryPath_.c_str(), targetPath_.c_str()) != 0) {
        const int error = errno;
        discard();
        return error;
    }
    temporaryPath_.clear();
    clearPendingRemoval();
    // Make the new name itself durable; the content already is, and a
    // directory that cannot be synced does not make the run fail.
    const std::string directory = directoryOf(targetPath_);
    const UniqueFd directoryFd(::open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (directoryFd) static_cast<void>(::fsync(directoryFd.get()));
    return 0;
}

}  // namespace arecon
