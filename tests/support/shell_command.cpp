/*
 * Runs a command line through popen, gathers its standard output until the end, and splits the
 * wait status into an exit code where there is one.
 */
#include "support/shell_command.h"

#include <sys/wait.h>

#include <cstdio>

namespace arecon::testing {

std::string CommandResult::trimmed() const {
    std::string text = output;
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

CommandResult runShellCommand(const std::string& command) {
    CommandResult result;
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return result;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) result.output.append(buffer, n);
    // Only after the output has ended: pclose waits for the shell, which could otherwise still be
    // writing to the pipe.
    result.status = ::pclose(pipe);
    if (result.status != -1 && WIFEXITED(result.status)) result.exitCode = WEXITSTATUS(result.status);
    return result;
}

bool commandAvailable(const std::string& name) {
    return runShellCommand("command -v '" + name + "' >/dev/null 2>&1").exitCode == 0;
}

}  // namespace arecon::testing
