#include "util/open_file.h"

#include <fcntl.h>

namespace arecon {

int openForReading(const std::string& path) {
    return ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
}

}  // namespace arecon
