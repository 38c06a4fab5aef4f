// The C library of this build gives every file the number 0; the volume's
// serial number and the file's index on the volume are what tell one file
// from another, by whatever name it was opened.
#include "util/file_identity_windows.h"

#include "util/file_identity.h"

#include <io.h>

namespace arecon {

FileIdentity identityOfHandle(HANDLE handle) {
    BY_HANDLE_FILE_INFORMATION information{};
    if (!::GetFileInformationByHandle(handle, &information))
        return {};
    return {information.dwVolumeSerialNumber,
            (static_cast<std::uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow};
}

FileIdentity identityOf(int fd, const struct stat&) {
    return identityOfHandle(reinterpret_cast<HANDLE>(::_get_osfhandle(fd)));
}

}  // namespace arecon
