// The identity of a file held by a Win32 handle.
#pragma once

#include "util/file_identity.h"

#include <windows.h>

namespace arecon {

// Volume serial number and file index; all zero when the handle is no file
// of a volume (a device, a pipe) or the system cannot tell.
FileIdentity identityOfHandle(HANDLE handle);

}  // namespace arecon
