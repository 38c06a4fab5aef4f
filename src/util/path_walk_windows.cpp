// The Windows build follows no link of its own: the path is the file's
// way, as it is.
#include "util/path_walk.h"

#include <cerrno>

namespace arecon {

Error walkPath(const std::string& path, const LinkJudge&, WalkedPath& walked) {
    walked = {};
    if (path.empty()) return systemError(ENOENT, path);
    walked.path = path;
    const std::size_t separator = path.find_last_of("/\\:");
    walked.name = path.substr(separator == std::string::npos ? 0 : separator + 1);
    return {};
}

}  // namespace arecon
