#include "util/open_file.h"

#include <fcntl.h>

#include <cerrno>

namespace arecon {

Error openRegularFile(const std::string& path, OpenFor purpose, UniqueFd& fd, struct stat* status) {
    fd.reset();
    // The caller of a write resolved the links itself and judged what they
    // lead to: a link planted since is not followed.
    const int access = purpose == OpenFor::writing ? O_WRONLY | O_NOFOLLOW : O_RDONLY;
    UniqueFd opened(::open(path.c_str(), access | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat info {};
    if (!opened || ::fstat(opened.get(), &info) != 0) return lastSystemError(path);
    if (S_ISDIR(info.st_mode)) return systemError(EISDIR, path);
    if (!S_ISREG(info.st_mode)) return refused(Refusal::notRegularFile, path);
    if (status) *status = info;
    fd = std::move(opened);
    return {};
}

}  // namespace arecon
