/*
 * Copies arguments and environment values into strings, bytes unchanged.
 */
#include "util/process_text.h"

#include <cstdlib>

namespace arecon {

std::vector<std::string> programArguments(int argc, char** argv) {
    return {argv, argv + argc};
}

std::optional<std::string> environmentValue(const char* name) {
    const char* value = std::getenv(name);
    // A variable set but empty yields an empty string instead.
    if (!value)
        return std::nullopt;
    return std::string(value);
}

}  // namespace arecon
