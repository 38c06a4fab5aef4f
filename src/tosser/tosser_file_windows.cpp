// On Windows the share modes are the locks, as the tosser itself uses them:
// opened for reading with only other readers allowed in, a file that a
// writer holds open cannot be opened, and while it is open here no writer
// can open it.
#include "tosser/tosser_file.h"

#include "util/windows_error.h"
#include "util/windows_text.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>

namespace arecon {

int openLockedForReading(const std::string& path, UniqueFd& fd) {
    fd.reset();
    // The file system finds a name in any case by itself.
    const std::wstring name = wideName(path);
    const HANDLE handle = ::CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        // A directory cannot be opened this way; it says only "access denied".
        const DWORD attributes = ::GetFileAttributesW(name.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) return EISDIR;
        return errnoFromWindowsError(error);
    }
    // A device (NUL, CON) or a pipe in the file's place is no tosser file.
    if (::GetFileType(handle) != FILE_TYPE_DISK) {
        ::CloseHandle(handle);
        return EINVAL;
    }
    const int opened = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY | _O_BINARY);
    if (opened < 0) {
        ::CloseHandle(handle);
        return EMFILE;
    }
    fd.reset(opened);
    return 0;
}

}  // namespace arecon
