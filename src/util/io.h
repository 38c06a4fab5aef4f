// Whole reads and writes on descriptors. Every call here retries after an
// interruption and continues after a partial transfer, so nothing above
// this layer loops on EINTR. Each returns the system error of the call that
// failed, naming no file (the caller knows which it is), or none. An error
// that names no file allocates nothing: the signal handler writes with
// writeAll too.
#pragma once

#include "util/error.h"

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace arecon {

// Reads up to `size` bytes at `offset`; fewer only where the file ends.
// `got` says how many arrived, also when an error stopped the read.
Error readAt(int fd, void* buffer, std::size_t size, off_t offset, std::size_t& got);
// Reads from the current position to the end of the file, appending to
// `bytes`.
Error readToEnd(int fd, std::string& bytes);
// Writes all of `bytes`; a write that takes nothing counts as EIO.
Error writeAll(int fd, std::string_view bytes);

}  // namespace arecon
