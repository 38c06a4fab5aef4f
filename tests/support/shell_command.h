// Runs a command line through the shell and collects what it printed, for
// tests that drive the built program or a tool the way a user would.
#pragma once

#include <string>

namespace arecon::testing {

struct CommandResult {
    int status = -1;    // as the shell's end was reported; -1: it never started
    int exitCode = -1;  // -1 when the shell did not exit on its own (a signal)
    std::string output;  // standard output only, unless the command merges more

    // The output without the newlines at its end, as a one-line answer reads.
    std::string trimmed() const;
};

// Standard input and standard error are the test's own unless the command
// line redirects them.
CommandResult runShellCommand(const std::string& command);

// Whether the shell finds `name` as a command.
bool commandAvailable(const std::string& name);

}  // namespace arecon::testing
