// The C library's texts are those of Unix ("Is a directory", "No space
// left on device") or none at all ("Unknown error" for a file another
// program holds); a Windows user is told in the words of Windows.
#include "util/error.h"

#include <cerrno>
#include <cstring>

namespace arecon {

std::string systemErrorText(int error) {
    switch (error) {
    case EWOULDBLOCK:
    case EBUSY: return "in use by another program";
    case EISDIR: return "is a folder";
    case ENOTDIR: return "a part of the path is no folder";
    case ENOENT: return "no such file or folder";
    case EACCES: return "access denied";
    case ENOSPC: return "the disk is full";
    case ENAMETOOLONG: return "the name is too long";
    case EEXIST: return "the file exists";
    case EMFILE: return "too many open files";
    case ENOMEM: return "not enough memory";
    case EBADF: return "the handle is invalid";
    case EPIPE: return "the pipe has been ended";
    case EINVAL: return "the parameter is incorrect";
    case EIO: return "the device could not read or write";
    // A rename beside the temporary reaches another drive only when the
    // output's folder became a link to it while the run went on.
    case EXDEV: return "the output's folder was replaced while the run went on";
    default: return std::strerror(error);
    }
}

std::string_view missingDirectoryText() {
    return "no such folder";
}

}  // namespace arecon
