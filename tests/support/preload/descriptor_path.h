// What the preloaded libraries of the tests know of a descriptor: the path
// it was opened with, read from /proc without the C library's formatting
// and without allocating, so that a library may ask from inside any call
// it stands in for.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstring>

namespace preload {

// The path `fd` was opened with, in `path`; its length, 0 when it has none.
inline std::size_t pathOf(int fd, char* path, std::size_t room) {
    char link[32] = "/proc/self/fd/";
    char digits[12];
    int count = 0;
    for (unsigned value = static_cast<unsigned>(fd); count == 0 || value > 0; value /= 10)
        digits[count++] = static_cast<char>('0' + value % 10);
    std::size_t length = std::strlen(link);
    while (count > 0)
        link[length++] = digits[--count];
    link[length] = '\0';
    const ssize_t got = ::readlink(link, path, room - 1);
    if (got <= 0)
        return 0;
    path[got] = '\0';
    return static_cast<std::size_t>(got);
}

// The last part of a path.
inline const char* baseName(const char* path) {
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

}  // namespace preload
