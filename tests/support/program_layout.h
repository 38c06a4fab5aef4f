// The finished program laid out as a sysop installs it: the executable
// in a directory of its own (with ARECON.CTL beside it, which the tests
// write themselves) and the tosser's files in another.
#pragma once

#include "support/fixture_areas.h"

#include <filesystem>
#include <string>

namespace arecon::testing {

// The sources' own examples (ARECON.CTL, imail/ and the expected output).
inline const std::string exampleDirectory = std::string(ARECON_SOURCE_DIR) + "/examples";

// A copy of the built program as `directory`/arecon, made with its
// directory if missing, runnable by anyone; its path.
inline std::string placeProgram(const std::string& directory) {
    namespace fs = std::filesystem;
    fs::create_directories(directory);
    const std::string program = directory + "/arecon";
    fs::copy_file(ARECON_BINARY, program);
    fs::permissions(program, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                 fs::perms::others_read | fs::perms::others_exec);
    return program;
}

// The example's tosser directory, copied to `directory`.
inline void copyExampleTosser(const std::string& directory) {
    std::filesystem::copy(exampleDirectory + "/imail", directory, std::filesystem::copy_options::recursive);
}

}  // namespace arecon::testing
