// The Windows build follows no link of its own: the path is the file's
// way, as it is.
#include "util/path_walk.h"

#include <cerrno>

namespace arecon {

Result<WalkedPath> walkPath(const std::string& path, const LinkJudge&) {
    if (path.empty())
        return systemError(ENOENT, path);
    WalkedPath walked;
    walked.path = path;
    const std::size_t separator = path.find_last_of("/\\:");
    walked.name = path.substr(separator == std::string::npos ? 0 : separator + 1);
    return walked;
}

}  // namespace arecon
