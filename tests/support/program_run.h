// The finished program run as a child process, its standard output and
// standard error collected, as a sysop's shell or cron would run it.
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
    int exitCode = -1;  // -1 when ended by a signal
    int signal = 0;
    std::string out;
    std::string err;
};

struct ProgramOptions {
    std::optional<std::string> imail;  // absent: IMAIL not set
    bool unprivileged = false;         // as root: run as nobody
    std::function<void(pid_t)> whileRunning;  // called once the child started
    // Where standard output goes instead of being collected (a file or a
    // device, opened for writing).
    std::optional<std::string> stdoutPath;
    // Variables as "NAME=value", set in the child's environment in place
    // of any of the same name.
    std::vector<std::string> environment;
    // A run that takes longer hangs, and is killed.
    std::chrono::seconds patience{60};
};

// Runs the program with standard output and standard error each a pipe,
// and collects both. A run that hangs is killed once its patience is up.
ProgramRun runProgram(const std::string& program, const ProgramOptions& options);

}  // namespace arecon::testing
