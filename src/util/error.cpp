/*
 * Words errors for POSIX systems, taking errno texts from the C library.
 */
#include "util/error.h"

#include <cstring>

namespace arecon {

std::string systemErrorText(int error) {
    return std::strerror(error);
}

std::string_view missingDirectoryText() {
    return "no such directory";
}

}  // namespace arecon
