#include "util/open_file.h"

#include "util/file_identity.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace arecon {

namespace {

// What is no regular file is refused by what it is, before it is opened:
// a pipe opened even without waiting counts as a reader and lets a
// blocked writer go on.
Error judgeKind(const struct stat& info, const std::string& path) {
    if (S_ISDIR(info.st_mode))
        return systemError(EISDIR, path);
    if (!S_ISREG(info.st_mode))
        return refused(Refusal::notRegularFile, path);
    return {};
}

Result<OpenFile> keepRegular(UniqueFd opened, const std::string& path, const struct stat* expected = nullptr) {
    OpenFile file{std::move(opened)};
    if (!file.fd || ::fstat(file.fd.get(), &file.status) != 0)
        return lastSystemError(path);
    if (Error error = judgeKind(file.status, path))
        return error;
    if (expected && identityOf(file.status) != identityOf(*expected))
        return refused(Refusal::replacedWhileOpened, path);
    return file;
}

constexpr int neverWaiting = O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

}  // namespace

Result<OpenFile> openRegularFile(const std::string& path, OpenFor purpose) {
    // The caller of a write resolved the links itself and judged what they
    // lead to: a link planted since is not followed.
    const int access = purpose == OpenFor::writing ? O_WRONLY | O_NOFOLLOW : O_RDONLY;
    return keepRegular(UniqueFd(::open(path.c_str(), access | neverWaiting)), path);
}

Result<OpenFile> openRegularFile(const WalkedPath& file, OpenFor purpose) {
    const int access = purpose == OpenFor::writing ? O_WRONLY : O_RDONLY;
    // What is there is asked first, from the held directory when the walk
    // found nothing (the file may have come since), then opened, then
    // asked again.
    struct stat found {};
    const bool there = file.entry
                           ? ::fstat(file.entry.get(), &found) == 0
                           : ::fstatat(file.directory.get(), file.name.c_str(), &found, AT_SYMLINK_NOFOLLOW) == 0;
    if (!there)
        return lastSystemError(file.path);
    if (S_ISLNK(found.st_mode))
        return refused(Refusal::replacedWhileOpened, file.path);
    if (Error error = judgeKind(found, file.path))
        return error;
    if (file.name.empty()) {
        // A file the walk reached through a process's open file has no
        // name to open it by; the held entry is reopened as itself.
        if (!file.entry)
            return systemError(ENOENT, file.path);
        const std::string self = "/proc/self/fd/" + std::to_string(file.entry.get());
        return keepRegular(UniqueFd(::open(self.c_str(), access | neverWaiting)), file.path, &found);
    }
    UniqueFd opened(::openat(file.directory.get(), file.name.c_str(), access | O_NOFOLLOW | neverWaiting));
    // A link where a file was found has been put there since.
    if (!opened && errno == ELOOP)
        return refused(Refusal::replacedWhileOpened, file.path);
    return keepRegular(std::move(opened), file.path, &found);
}

Result<OpenFile> openFollowingOwnedLinks(const std::string& path, OpenFor purpose) {
    // A file renamed into place between the walk and the open, as a tosser
    // does, is walked to again, a few times.
    for (int attempt = 0;; ++attempt) {
        Result<WalkedPath> walked = walkPath(path, judgeLinkByOwner);
        if (!walked) {
            Error error = walked.error();
            if (error.refusal == Refusal::none)
                error.path = path;
            return error;
        }
        if (!walked->entry)
            return systemError(ENOENT, path);
        walked->path = path;
        Result<OpenFile> opened = openRegularFile(*walked, purpose);
        if (opened || !opened.error().is(Refusal::replacedWhileOpened) || attempt == 2)
            return opened;
    }
}

FileIdentity identityOf(int, const struct stat& status) {
    return identityOf(status);
}

}  // namespace arecon
