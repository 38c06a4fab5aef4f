// Whole reads and writes on descriptors. Every call here retries after an
// interruption and continues after a partial transfer, so nothing above
// this layer loops on EINTR. Each returns 0 or the errno value of the call
// that failed.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace arecon {

// Reads up to `size` bytes at `offset`; fewer only where the file ends.
// `got` says how many arrived, also when an error stopped the read.
[[nodiscard]] int readAt(int fd, void* buffer, std::size_t size, off_t offset, std::size_t& got);
// Reads from the current position to the end of the file, appending to
// `bytes`.
[[nodiscard]] int readToEnd(int fd, std::string& bytes);
// Writes all of `bytes`; a write that takes nothing counts as EIO.
[[nodiscard]] int writeAll(int fd, std::string_view bytes);

}  // namespace arecon
