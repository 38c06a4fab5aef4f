#include "util/open_file.h"

#include "util/path.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace arecon {

namespace {

// Whether the links from `path` to its file may be followed; `target`
// becomes what they lead to (st_ino 0: nothing).
Error judgeLinkOwners(const std::string& path, struct stat& target) {
    if (::stat(path.c_str(), &target) != 0) {
        target = {};
        return {};
    }
    std::string link = path;
    for (int depth = 0; depth < 40; ++depth) {
        struct stat status {};
        if (::lstat(link.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return {};
        if (status.st_uid != ::geteuid() && status.st_uid != target.st_uid)
            return refused(Refusal::linkOwnerMismatch, link);
        std::vector<char> text(static_cast<std::size_t>(status.st_size > 0 ? status.st_size : 255) + 1);
        const ssize_t length = ::readlink(link.c_str(), text.data(), text.size());
        if (length < 0 || static_cast<std::size_t>(length) >= text.size()) return {};
        const std::string next(text.data(), static_cast<std::size_t>(length));
        link = !next.empty() && next[0] == '/' ? next : joinPath(directoryOf(link), next);
    }
    return {};
}

Error keepRegular(UniqueFd opened, const std::string& path, UniqueFd& fd, struct stat* status) {
    struct stat info {};
    if (!opened || ::fstat(opened.get(), &info) != 0) return lastSystemError(path);
    if (S_ISDIR(info.st_mode)) return systemError(EISDIR, path);
    if (!S_ISREG(info.st_mode)) return refused(Refusal::notRegularFile, path);
    if (status) *status = info;
    fd = std::move(opened);
    return {};
}

constexpr int neverWaiting = O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

}  // namespace

Error openRegularFile(const std::string& path, OpenFor purpose, UniqueFd& fd, struct stat* status) {
    fd.reset();
    // The caller of a write resolved the links itself and judged what they
    // lead to: a link planted since is not followed.
    const int access = purpose == OpenFor::writing ? O_WRONLY | O_NOFOLLOW : O_RDONLY;
    return keepRegular(UniqueFd(::open(path.c_str(), access | neverWaiting)), path, fd, status);
}

Error openRegularFile(const WalkedPath& file, OpenFor purpose, UniqueFd& fd, struct stat* status) {
    fd.reset();
    const int access = purpose == OpenFor::writing ? O_WRONLY : O_RDONLY;
    return keepRegular(UniqueFd(::openat(file.directory.get(), file.name.c_str(), access | O_NOFOLLOW | neverWaiting)),
                       file.path, fd, status);
}

Error openFollowingOwnedLinks(const std::string& path, OpenFor purpose, UniqueFd& fd, struct stat* status) {
    // The file opened must be the one the judged links led to: a link
    // changed in between (or a file renamed into place, as a tosser does)
    // is judged again, a few times, then refused.
    for (int attempt = 0; attempt < 3; ++attempt) {
        struct stat judged {};
        if (Error error = judgeLinkOwners(path, judged)) return error;
        struct stat opened {};
        if (Error error = openRegularFile(path, purpose, fd, &opened)) return error;
        if (judged.st_ino != 0 && opened.st_dev == judged.st_dev && opened.st_ino == judged.st_ino) {
            if (status) *status = opened;
            return {};
        }
        fd.reset();
    }
    return refused(Refusal::linkOwnerMismatch, path);
}

}  // namespace arecon
