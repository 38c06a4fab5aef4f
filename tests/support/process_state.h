// What the system tells of a process a test watches. A process may end,
// and be reaped, while its /proc files are being read: such a read gives
// "gone", never an error.
#pragma once

#include <sys/types.h>

#include <string>

namespace arecon::testing {

// A file of /proc/PID (a name such as "stat" or "status"), or empty when
// the process is no longer there.
std::string readProcessFile(pid_t pid, const std::string& name);

struct ProcessState {
    // As ps shows it: 'R', 'S', 'T' for stopped, 'Z' for ended and not yet
    // reaped; 0 when there is no such process (reaped, or never was).
    char state = 0;
    // For a zombie, how it ended, as waitpid() gives it to the parent.
    int exitStatus = 0;
};
ProcessState processState(pid_t pid);

// The signal's short name; the real-time signals have none of their own.
std::string signalName(int signalNumber);

}  // namespace arecon::testing
