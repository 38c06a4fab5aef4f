// The tosser's files are only ever read here. Shared advisory locks stand
// in for the share modes of DOS and OS/2: while another process holds a
// file locked for writing, it is not read, and while this one reads it, a
// writer that locks is kept out.
#pragma once

#include "util/unique_fd.h"

#include <string>

namespace arecon {

// Opens the file read-only (a file the sysop made read-only still
// converts) under a shared lock, its name found whatever its case on disk.
// Non-blocking, so a FIFO in its place is refused instead of hanging the
// run. Returns 0, or an errno value: the open's own, EISDIR or EINVAL for
// something that is not a regular file, EWOULDBLOCK when another process
// holds it locked for writing.
[[nodiscard]] int openLockedForReading(const std::string& path, UniqueFd& fd);

}  // namespace arecon
