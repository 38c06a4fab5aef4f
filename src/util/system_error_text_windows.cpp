// The C library's texts are those of Unix ("Is a directory") or none at
// all ("Unknown error" for a file another program holds); a Windows user
// is told in the words of Windows.
#include "util/error.h"

#include <cerrno>
#include <cstring>

namespace arecon {

std::string systemErrorText(int error) {
    switch (error) {
    case EWOULDBLOCK: return "in use by another program";
    case EISDIR: return "is a folder";
    case ENOTDIR: return "a part of the path is no folder";
    case ENOENT: return "no such file or folder";
    case EACCES: return "access denied";
    default: return std::strerror(error);
    }
}

}  // namespace arecon
