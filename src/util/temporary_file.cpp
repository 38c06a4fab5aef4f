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
std::string temporaryPrefix(const WalkedPath& target) {
    return "." + target.name.substr(0, 200) + ".";
}

bool isTemporaryOf(std::string_view name, std::string_view prefix) {
    if (name.size() != prefix.size() + temporaryHexDigits + temporaryEnd.size())
        return false;
    if (!name.starts_with(prefix) || !name.ends_with(temporaryEnd))
        return false;
    const std::string_view digits = name.substr(prefix.size(), temporaryHexDigits);
    return std::all_of(digits.begin(), digits.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

std::string temporaryName(const WalkedPath& target) {
    static std::mt19937_64 generator{std::random_device{}() ^ static_cast<std::uint64_t>(::getpid())};
    char digits[temporaryHexDigits + 1];
    std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(generator()));
    return temporaryPrefix(target) + digits + std::string(temporaryEnd);
}

// The temporary's path as messages name it, beside the target's.
std::string pathBeside(const WalkedPath& target, const std::string& name) {
    return joinPath(directoryOf(target.path), name);
}

int lockExclusively(int fd, int how) {
    while (::flock(fd, how) != 0) {
        if (errno != EINTR)
            return errno;
    }
    return 0;
}

// Whether the name still leads to the file the descriptor holds: a name
// another run removed, or that now names another file, is not ours.
bool nameLeadsTo(int directory, const std::string& name, int fd) {
    struct stat named {};
    struct stat held {};
    return ::fstatat(directory, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && ::fstat(fd, &held) == 0 &&
           identityOf(named) == identityOf(held);
}

// Creates a new name exclusively and registers it. A signal between the
// creation and the registration would leave it behind: it waits until the
// registration is done. EEXIST: the name was taken, another is tried.
Error createRegistered(const WalkedPath& target, const std::string& name, unsigned mode, UniqueFd& fd) {
    const SignalsDeferred deferred;
    if (!registerPendingRemovalAt(target.directory.get(), name))
        return systemError(ENAMETOOLONG, pathBeside(target, name));
    fd.reset(::openat(target.directory.get(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                      static_cast<mode_t>(mode)));
    if (fd)
        return {};
    Error error = lastSystemError(pathBeside(target, name));
    clearPendingRemoval();
    return error;
}

}  // namespace

Result<Temporary> createTemporaryBeside(const WalkedPath& target, unsigned mode) {
    for (int attempt = 0;; ++attempt) {
        const std::string name = temporaryName(target);
        Temporary made{UniqueFd(), pathBeside(target, name)};
        if (Error error = createRegistered(target, name, mode, made.fd)) {
            if (!error.is(EEXIST) || attempt >= attempts)
                return error;
            continue;
        }
        // Another run that cleans up may have found the file in the moment
        // before it was locked and removed it; then a new name is taken. A
        // file system that has no locks (some network mounts) still takes
        // the output: there no run can tell a dead run's temporary, so none
        // is ever removed.
        if (const int error = lockExclusively(made.fd.get(), LOCK_EX);
            error != 0 && error != ENOLCK && error != EOPNOTSUPP && error != ENOSYS) {
            removeTemporary(target, made.path, made.fd);
            return systemError(error, made.path);
        }
        if (nameLeadsTo(target.directory.get(), name, made.fd.get()))
            return made;
        clearPendingRemoval();
        made.fd.reset();
        if (attempt >= attempts)
            return systemError(EAGAIN, target.path);
    }
}

void removeTemporary(const WalkedPath& target, const std::string& path, UniqueFd& fd) {
    ::unlinkat(target.directory.get(), fileNameOf(path).c_str(), 0);
    clearPendingRemoval();
    fd.reset();
}

std::size_t removeStaleTemporaries(const WalkedPath& target) {
    const std::string prefix = temporaryPrefix(target);
    std::vector<std::string> names;
    {
        // Listed through a descriptor of its own, which the listing takes.
        const int listed = ::openat(target.directory.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        const std::unique_ptr<DIR, int (*)(DIR*)> listing(listed < 0 ? nullptr : ::fdopendir(listed), ::closedir);
        if (!listing) {
            if (listed >= 0)
                ::close(listed);
            return 0;
        }
        while (const dirent* entry = ::readdir(listing.get()))
            if (isTemporaryOf(entry->d_name, prefix))
                names.emplace_back(entry->d_name);
    }
    std::size_t removed = 0;
    const int directory = target.directory.get();
    for (const std::string& name : names) {
        constexpr int flags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
        UniqueFd fd(::openat(directory, name.c_str(), O_RDONLY | flags));
        if (!fd && errno == EACCES)
            fd.reset(::openat(directory, name.c_str(), O_WRONLY | flags));
        struct stat status {};
        if (!fd || ::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode))
            continue;
        // Every run holds its own temporary locked until it is renamed or
        // removed: a lock that can be had means the run that made the file
        // is gone.
        if (lockExclusively(fd.get(), LOCK_EX | LOCK_NB) != 0)
            continue;
        if (nameLeadsTo(directory, name, fd.get()) && ::unlinkat(directory, name.c_str(), 0) == 0)
            ++removed;
    }
    return removed;
}

}  // namespace arecon
