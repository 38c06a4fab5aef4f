// The Windows build reports its failures as the POSIX build does: as errno
// values, whose texts and special cases (a file locked by another process)
// the messages already know.
#pragma once

namespace arecon {

// The errno value for a Win32 error code (GetLastError()), or a refusal of
// file_error.h for a name the file system cannot hold; EIO for the codes
// that have no closer one.
int errnoFromWindowsError(unsigned long error);
// The same for the calling thread's last error.
int lastErrorAsErrno();

}  // namespace arecon
