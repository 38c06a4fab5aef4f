#include "util/error.h"

#include <cerrno>

namespace arecon {

Error lastSystemError(std::string path) {
    return systemError(errno, std::move(path));
}

}  // namespace arecon
