#include "arecon/output_file.h"

#include "screen/console/terminal_restore.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <random>
#include <vector>

namespace arecon {

namespace {

// Everything up to and including the last '/', or empty for a bare name.
std::string directoryOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string{} : path.substr(0, slash + 1);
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
        std::vector<char> buffer(static_cast<std::size_t>(status.st_size > 0 ? status.st_size : 255) + 1);
        ssize_t length = 0;
        for (;;) {
            length = ::readlink(current.c_str(), buffer.data(), buffer.size());
            if (length < 0) return errno;
            if (static_cast<std::size_t>(length) < buffer.size()) break;
            buffer.resize(buffer.size() * 2);  // the link changed under us
        }
        std::string target(buffer.data(), static_cast<std::size_t>(length));
        current = (!target.empty() && target[0] == '/') ? target : directoryOf(current) + target;
    }
}

std::string temporaryName(const std::string& target) {
    static std::mt19937_64 generator{std::random_device{}() ^ static_cast<std::uint64_t>(::getpid())};
    const std::string directory = directoryOf(target);
    // Keep the name under the file system's name limit however long the
    // target's name is.
    const std::string base = target.substr(directory.size(), 200);
    char suffix[24];
    std::snprintf(suffix, sizeof suffix, ".%016llx", static_cast<unsigned long long>(generator()));
    return directory + "." + base + suffix + ".tmp";
}

void discard(OutputFile& file) {
    if (file.fd >= 0) ::close(file.fd);
    file.fd = -1;
    if (!file.temporaryPath.empty()) {
        ::unlink(file.temporaryPath.c_str());
        setPendingRemoval({});
    }
    file.temporaryPath.clear();
}

}  // namespace

OutputFile::~OutputFile() { discard(*this); }

int openOutputFile(const std::string& path, OutputFile& file) {
    discard(file);
    if (path.empty()) return ENOENT;
    std::string target;
    if (const int error = resolveLinks(path, target)) return error;

    struct stat status {};
    const bool exists = ::stat(target.c_str(), &status) == 0;
    if (!exists && errno != ENOENT) return errno;

    if (exists && !S_ISREG(status.st_mode)) {
        // A device or a pipe cannot be replaced; it is what the user asked
        // to write to.
        const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (fd < 0) return errno;
        file.fd = fd;
        file.targetPath = std::move(target);
        return 0;
    }
    if (exists) {
        // Renaming over a file needs only the directory's permission; a file
        // the user has made read-only must still stop the run.
        const int probe = ::open(target.c_str(), O_WRONLY | O_CLOEXEC);
        if (probe < 0) return errno;
        ::close(probe);
    }

    const mode_t mode = exists ? (status.st_mode & 0777) : 0666;
    int fd = -1;
    std::string temporary;
    {
        // An interrupt between creating the temporary and registering it
        // would leave it behind: it waits until the registration is done.
        const InterruptsDeferred deferred;
        for (int attempt = 0; fd < 0; ++attempt) {
            temporary = temporaryName(target);
            fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
            if (fd < 0 && (errno != EEXIST || attempt >= 100)) return errno;
        }
        setPendingRemoval(temporary);
    }
    file.fd = fd;
    file.temporaryPath = std::move(temporary);
    file.targetPath = std::move(target);
    // The umask applied at creation may have taken bits the old file had.
    if (exists && ::fchmod(fd, mode) != 0) {
        const int error = errno;
        discard(file);
        return error;
    }
    return 0;
}

int writeOutputFile(OutputFile& file, std::string_view bytes) {
    if (file.fd < 0) return EBADF;
    while (!bytes.empty()) {
        const ssize_t written = ::write(file.fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (written == 0) return EIO;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return 0;
}

int commitOutputFile(OutputFile& file) {
    if (file.fd < 0) return EBADF;
    const bool replacing = !file.temporaryPath.empty();
    if (replacing && ::fsync(file.fd) != 0) {
        const int error = errno;
        discard(file);
        return error;
    }
    const int closed = ::close(file.fd);
    file.fd = -1;
    if (closed != 0) {
        const int error = errno;
        discard(file);
        return error;
    }
    if (!replacing) return 0;
    if (::rename(file.temporaryPath.c_str(), file.targetPath.c_str()) != 0) {
        const int error = errno;
        discard(file);
        return error;
    }
    file.temporaryPath.clear();
    setPendingRemoval({});
    // Make the new name itself durable; the content already is, and a
    // directory that cannot be synced does not make the run fail.
    const std::string directory = directoryOf(file.targetPath);
    const int directoryFd =
        ::open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directoryFd >= 0) {
        static_cast<void>(::fsync(directoryFd));
        ::close(directoryFd);
    }
    return 0;
}

}  // namespace arecon
