// Holding the finished program at a moment of its run, by the preloaded
// library of the tests (preload/run_holder.cpp): the program stops itself
// there, and the test looks at it and acts on it while it is held, then
// continues it. Nothing here depends on how fast the program runs.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace arecon::testing {

// Whether the library can be preloaded on this system; where not, the
// tests that need it skip.
bool runHolderAvailable();

class RunHold {
public:
    // points: as ARECON_HOLD_AT takes them, e.g. "area-read,terminal";
    // log: a file of the test's own, where the program notes each point.
    RunHold(std::string points, std::string log);

    // The variables to run the program with, as "NAME=value".
    std::vector<std::string> environment() const;
    // The same, as words of a shell command line before the program.
    std::string shellWords() const;

    // Waits until the process is held at the n-th of its points (from 1):
    // it has noted n points and is stopped. False when it ended, or went
    // past that point, without being held there; a minute at most.
    bool heldAt(pid_t pid, int n) const;
    // The points the program noted, one a line, for a failure's message.
    std::string reached() const;

private:
    std::string points_;
    std::string log_;
};

// Waits until a signal waits for a stopped process; a minute at most.
bool signalPending(pid_t pid, int signal);

}  // namespace arecon::testing
