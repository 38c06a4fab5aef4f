/*
 * Takes the running program's directory from the /proc/self/exe link, or an empty string when that
 * fails.
 */
#include "arecon/driver.h"
#include "util/path.h"

#include <unistd.h>

#include <vector>

namespace arecon {

std::string executableDirectory() {
    std::vector<char> buffer(4096);
    const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    if (n <= 0) return {};
    // readlink adds no terminating null, so n sets the length.
    return directoryOf(std::string(buffer.data(), static_cast<std::size_t>(n)));
}

}  // namespace arecon
