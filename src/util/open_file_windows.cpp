// By its wide name, so that any name the file system holds can be opened.
// Shared with every other reader and writer, as the C library's own open
// shares it, unless writers are to be kept out: then the share mode is the
// lock, as the tosser itself uses it.
#include "util/open_file.h"
#include "util/system_path_windows.h"
#include "util/windows_api.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>

namespace arecon {

namespace {

struct OpenMode {
    DWORD access;
    DWORD sharing;
    int flags;  // the C library's, for the descriptor
};

OpenMode modeFor(OpenFor purpose) {
    constexpr DWORD everyone = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    switch (purpose) {
    case OpenFor::readingWithoutWriters: return {GENERIC_READ, FILE_SHARE_READ, _O_RDONLY | _O_BINARY};
    // As the replacement will need it: written, then deleted by its rename.
    case OpenFor::writing: return {GENERIC_WRITE | DELETE, everyone, _O_WRONLY | _O_BINARY};
    case OpenFor::reading: break;
    }
    return {GENERIC_READ, everyone, _O_RDONLY | _O_BINARY};
}

}  // namespace

Result<OpenFile> openRegularFile(const std::string& path, OpenFor purpose) {
    if (holdsStreamColon(path))
        return refused(Refusal::unrepresentableName, path);
    // A device is no file wherever it is named, and opening one can wait
    // (a serial port) or fail in words of its own (the console of a run
    // whose input is redirected).
    if (deviceNameOf(path) != DeviceName::none)
        return refused(Refusal::notRegularFile, path);
    const std::wstring name = systemPath(path);
    const OpenMode mode = modeFor(purpose);
    const HANDLE handle =
        ::CreateFileW(name.c_str(), mode.access, mode.sharing, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        // A folder cannot be opened this way; the system says only "access denied".
        const DWORD attributes = ::GetFileAttributesW(name.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
            return systemError(EISDIR, path);
        // Only the tosser's files are kept from writers as a lock is kept;
        // any other file that another program holds is in use by it.
        if (purpose != OpenFor::readingWithoutWriters &&
            (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION))
            return systemError(EBUSY, path);
        return windowsError(error, path);
    }
    // A device (NUL, CON) or a pipe under the file's name is no file.
    if (::GetFileType(handle) != FILE_TYPE_DISK) {
        ::CloseHandle(handle);
        return refused(Refusal::notRegularFile, path);
    }
    OpenFile opened{UniqueFd(::_open_osfhandle(reinterpret_cast<intptr_t>(handle), mode.flags))};
    if (!opened.fd) {
        ::CloseHandle(handle);
        return systemError(EMFILE, path);
    }
    if (::fstat(opened.fd.get(), &opened.status) != 0)
        return lastSystemError(path);
    return opened;
}

// No link was followed on the way: the file is opened by its path.
Result<OpenFile> openRegularFile(const WalkedPath& file, OpenFor purpose) {
    return openRegularFile(file.path, purpose);
}

// The owner rule concerns POSIX links; Windows links need a privilege
// to make.
Result<OpenFile> openFollowingOwnedLinks(const std::string& path, OpenFor purpose) {
    return openRegularFile(path, purpose);
}

// The C library of this build gives every file the number 0; the volume's
// serial number and the file's index on the volume are what tell one file
// from another, by whatever name it was opened.
FileIdentity identityOf(int fd, const struct stat&) {
    return identityOfHandle(reinterpret_cast<HANDLE>(::_get_osfhandle(fd)));
}

}  // namespace arecon
