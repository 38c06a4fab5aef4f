// The wide calls of Windows in the program's own terms. Names: the program
// keeps every name as UTF-8 bytes (as the command line, the environment
// and a control file saved as UTF-8 give them), the wide calls take any
// name the file system can hold whatever the system's code pages are.
// Failures: reported as the POSIX build reports them, as errno values,
// whose texts and special cases (a file locked by another process) the
// messages already know. Files: told apart by their volume and index, as
// the C library of this build gives every file the number 0.
#pragma once

#include "util/error.h"
#include "util/file_identity.h"

#include <windows.h>

#include <string>
#include <string_view>

namespace arecon {

// UTF-8 as UTF-16. Bytes that are no UTF-8 are taken in the system's ANSI
// code page, as a control file saved by an editor of the DOS era has them.
std::wstring wideName(std::string_view name);
// UTF-16 as UTF-8; a lone surrogate, which no UTF-8 can hold, becomes U+FFFD.
std::string narrowName(std::wstring_view name);

// The error for a Win32 error code (GetLastError()): an errno value, or a
// refusal for a name the file system cannot hold; EIO for the codes that
// have no closer one.
Error windowsError(unsigned long code, std::string path = {});
// The same for the calling thread's last error.
Error lastWindowsError(std::string path = {});

// Volume serial number and file index; all zero when the handle is no file
// of a volume (a device, a pipe) or the system cannot tell.
FileIdentity identityOfHandle(HANDLE handle);

}  // namespace arecon
