// What the process was started with, its arguments and its environment, as
// the UTF-8 text the rest of the program keeps names in.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace arecon {

// The command line's arguments, the program's name first. argv is what
// main() got; a system whose C library hands it over in another character
// set asks the system itself.
std::vector<std::string> programArguments(int argc, char** argv);

// The value of an environment variable; nothing when it is not set.
std::optional<std::string> environmentValue(const char* name);

}  // namespace arecon
