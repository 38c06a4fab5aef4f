// The tosser's files are only ever read here. Shared advisory locks stand
// in for the share modes of DOS and OS/2: while another process holds a
// file locked for writing, it is not read, and while this one reads it, a
// writer that locks is kept out.
#pragma once

#include "util/open_file.h"
#include "util/result.h"

#include <string>
#include <string_view>

namespace arecon {

// Opens the file read-only (a file the sysop made read-only still
// converts) under a shared lock, its name found whatever its case on disk.
// Refuses what openRegularFile refuses, without waiting; EWOULDBLOCK when
// another process holds it locked for writing, and the system's own error
// when the lock cannot be taken for another reason.
Result<OpenFile> openLockedForReading(const std::string& path);

// The configuration file's name as it is asked for in the tosser's
// folder, and as messages name it when it is found in no case: the Unix
// spelling where names have a case, the tosser's own where they have none.
std::string_view tosserConfigName();

}  // namespace arecon
