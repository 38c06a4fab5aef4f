// The Windows build reports its failures as the POSIX build does: as errno
// values, whose texts and special cases (a file locked by another process)
// the messages already know.
#pragma once

#include "util/error.h"

#include <string>

namespace arecon {

// The error for a Win32 error code (GetLastError()): an errno value, or a
// refusal for a name the file system cannot hold; EIO for the codes that
// have no closer one.
Error windowsError(unsigned long code, std::string path = {});
// The same for the calling thread's last error.
Error lastWindowsError(std::string path = {});

}  // namespace arecon
