/*
 * Converts names between UTF-8 and UTF-16 and turns Win32 failures into the program's Error
 * values. Each conversion asks the system for the length, then fills a string of that size; a
 * failed first call gives an empty string. An error code goes through errnoOf, whose -1 becomes a
 * refusal in windowsError while other results become system errors.
 */
#include "util/windows_api.h"

#include <cerrno>

namespace arecon {

namespace {

// The explicit size means no terminator is needed or counted. Both calls must use the same code
// page and flags, or the measured length may not fit.
std::wstring toWide(UINT codePage, DWORD flags, std::string_view name) {
    const int length = ::MultiByteToWideChar(codePage, flags, name.data(), static_cast<int>(name.size()), nullptr, 0);
    if (length <= 0)
        return {};
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    ::MultiByteToWideChar(codePage, flags, name.data(), static_cast<int>(name.size()), wide.data(), length);
    return wide;
}

// A result of -1 is no errno value: windowsError must test for it before passing the number to
// systemError.
int errnoOf(unsigned long error) {
    switch (error) {
    case ERROR_SUCCESS: return 0;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME: return ENOENT;
    // Characters no name may hold here, told as a refusal (a '?' or a '*', say).
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME: return -1;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
    case ERROR_CANNOT_MAKE: return EACCES;
    // The tosser, or anyone, has the file open in a way this open excludes:
    // the share modes are the locks of this system.
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: return EWOULDBLOCK;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return ENOSPC;
    case ERROR_FILENAME_EXCED_RANGE: return ENAMETOOLONG;
    case ERROR_DIRECTORY: return ENOTDIR;
    case ERROR_TOO_MANY_OPEN_FILES: return EMFILE;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: return ENOMEM;
    case ERROR_INVALID_HANDLE: return EBADF;
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA: return EPIPE;
    case ERROR_NOT_SAME_DEVICE: return EXDEV;
    case ERROR_INVALID_PARAMETER: return EINVAL;
    default: return EIO;
    }
}

}  // namespace

std::wstring wideName(std::string_view name) {
    if (name.empty())
        return {};
    std::wstring wide = toWide(CP_UTF8, MB_ERR_INVALID_CHARS, name);
    // The name is not empty here, so an empty result means the strict conversion failed; a lone
    // byte 0xE9 does so.
    return wide.empty() ? toWide(CP_ACP, 0, name) : wide;
}

std::string narrowName(std::wstring_view name) {
    if (name.empty())
        return {};
    const int length =
        ::WideCharToMultiByte(CP_UTF8, 0, name.data(), static_cast<int>(name.size()), nullptr, 0, nullptr, nullptr);
    if (length <= 0)
        return {};
    std::string narrow(static_cast<std::size_t>(length), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, name.data(), static_cast<int>(name.size()), narrow.data(), length, nullptr,
                          nullptr);
    return narrow;
}

Error windowsError(unsigned long code, std::string path) {
    const int error = errnoOf(code);
    if (error < 0)
        return refused(Refusal::unrepresentableName, std::move(path));
    return systemError(error, std::move(path));
}

Error lastWindowsError(std::string path) {
    // Call this straight after the failure, since a later system call may replace the code.
    return windowsError(::GetLastError(), std::move(path));
}

FileIdentity identityOfHandle(HANDLE handle) {
    BY_HANDLE_FILE_INFORMATION information{};
    if (!::GetFileInformationByHandle(handle, &information))
        return {};
    // The cast comes before the shift because a 32-bit value cannot be shifted by 32; high 1 and
    // low 2 give 0x100000002.
    return {information.dwVolumeSerialNumber,
            (static_cast<std::uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow};
}

}  // namespace arecon
