// One whole conversion, callable in-process.
#pragma once

#include "screen/console/text_console.h"

#include <string>

namespace arecon {

struct RunOptions {
    std::string argv0;                 // the program's own path, as started
    TextConsole* console = nullptr;    // null: chosen from the environment
};

// Returns the exit code: 0 after a complete run, 3 after any error.
int runArecon(const RunOptions& options);

// Where the control file lies: beside the program's executable.
std::string controlPath(const std::string& argv0);

}  // namespace arecon
