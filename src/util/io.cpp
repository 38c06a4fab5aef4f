/*
 * Loops over pread, read and write until the whole transfer is done, the file ends or a call
 * fails. EINTR repeats the call with the progress kept.
 */
#include "util/io.h"

#include <unistd.h>

#include <cerrno>

namespace arecon {

Error readAt(int fd, void* buffer, std::size_t size, off_t offset, std::size_t& got) {
    got = 0;
    auto* bytes = static_cast<char*>(buffer);
    while (got < size) {
        // pread leaves the descriptor's own position alone; after 300 of 1000 bytes the next call
        // asks for 700 at offset + 300.
        const ssize_t n = ::pread(fd, bytes + got, size - got, offset + static_cast<off_t>(got));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return lastSystemError();
        }
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    return {};
}

Error readToEnd(int fd, std::string& bytes) {
    char chunk[65536];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return lastSystemError();
        }
        // Bytes appended before an error stay in the caller's string.
        if (n == 0)
            return {};
        bytes.append(chunk, static_cast<std::size_t>(n));
    }
}

Error writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return lastSystemError();
        }
        // Without this, a write that keeps taking nothing would loop forever.
        if (n == 0)
            return systemError(EIO);
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

}  // namespace arecon
