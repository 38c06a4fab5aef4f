#include "util/temporary_file.h"

#include "util/file_identity.h"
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
#include <string_view>
#include <vector>

namespace arecon {

namespace {

constexpr std::string_view temporaryEnd = ".tmp";
constexpr std::size_t temporaryHexDigits = 16;
constexpr int attempts = 100;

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

// Creates a new name exclusively and registers it. A signal between the
// creation and the registration would leave it behind: it waits until the
// registration is done. EEXIST: the name was taken, another is tried.
Error createRegistered(const std::string& path, unsigned mode, UniqueFd& fd) {
    const SignalsDeferred deferred;
    if (!registerPendingRemoval(path)) return systemError(ENAMETOOLONG, path);
    fd.reset(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, static_cast<mode_t>(mode)));
    if (fd) return {};
    Error error = lastSystemError(path);
    clearPendingRemoval();
    return error;
}

}  // namespace

Error createTemporaryBeside(const std::string& target, unsigned mode, UniqueFd& fd, std::string& path) {
    for (int attempt = 0;; ++attempt) {
        std::string temporary = temporaryName(target);
        if (Error error = createRegistered(temporary, mode, fd)) {
            if (!error.is(EEXIST) || attempt >= attempts) return error;
            continue;
        }
        // Another run that cleans up may have found the file in the moment
        // before it was locked and removed it; then a new name is taken. A
        // file system that has no locks (some network mounts) still takes
        // the output: there no run can tell a dead run's temporary, so none
        // is ever removed.
        if (const int error = lockExclusively(fd.get(), LOCK_EX);
            error != 0 && error != ENOLCK && error != EOPNOTSUPP && error != ENOSYS) {
            removeTemporary(temporary, fd);
            return systemError(error, temporary);
        }
        if (nameLeadsTo(temporary, fd.get())) {
            path = std::move(temporary);
            return {};
        }
        clearPendingRemoval();
        fd.reset();
        if (attempt >= attempts) return systemError(EAGAIN, target);
    }
}

void removeTemporary(const std::string& path, UniqueFd& fd) {
    ::unlink(path.c_str());
    clearPendingRemoval();
    fd.reset();
}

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

}  // namespace arecon
