// A child process, its standard output and standard error collected: the
// finished program as a sysop's shell or cron would run it, or a command
// line through the shell, as a user types it.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace arecon::testing {

// What nobody's account is on most systems; used to run the program
// without root's power over permission bits.
constexpr uid_t unprivilegedId = 65534;
// A child that could not give up root says so with this exit code.
constexpr int cannotDropPrivileges = 125;

struct ProgramRun {
    int status = -1;    // as waitpid reported the child's end; -1: it never started
    int exitCode = -1;  // -1 when ended by a signal
    int signal = 0;
    std::string out;
    std::string err;
};

struct ProgramOptions {
    std::vector<std::string> arguments;       // after the program's name
    std::optional<std::string> imail;         // absent: IMAIL not set (unless testsEnvironment)
    bool unprivileged = false;                // as root: run as nobody
    std::function<void(pid_t)> whileRunning;  // called once the child started
    // Where standard output goes instead of being collected (a file or a
    // device, opened for writing).
    std::optional<std::string> stdoutPath;
    bool stdoutAppends = false;    // stdoutPath opened for appending, as `>>` does
    bool stdoutReadWrite = false;  // stdoutPath opened to read and write, kept whole, as `1<>` does
    // Where the program runs; absent: the test's own working directory.
    std::optional<std::string> workingDirectory;
    // Variables as "NAME=value", set in the child's environment in place
    // of any of the same name.
    std::vector<std::string> environment;
    // The test's own IMAIL and TERM passed on rather than left out.
    bool testsEnvironment = false;
    // A run that takes longer hangs, and is killed.
    std::chrono::seconds patience{60};
};

// Runs the program with standard output and standard error each a pipe,
// and collects both. A run that hangs is killed once its patience is up.
ProgramRun runProgram(const std::string& program, const ProgramOptions& options);

struct CommandResult {
    int status = -1;     // as the shell's end was reported; -1: it never started
    int exitCode = -1;   // -1 when the shell did not exit on its own (a signal)
    std::string output;  // standard output only, unless the command merges more

    // The output without the newlines at its end, as a one-line answer reads.
    std::string trimmed() const;
};

// A command line run by /bin/sh in the test's own environment. What it
// writes on standard error and does not redirect goes on to the test's.
CommandResult runShellCommand(const std::string& command);

// Whether the shell finds `name` as a command.
bool commandAvailable(const std::string& name);

}  // namespace arecon::testing
