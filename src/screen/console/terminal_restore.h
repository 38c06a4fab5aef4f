// What the process must undo when a signal ends it: the terminal is given
// back (cursor shown, colours reset) and a half-written temporary output
// file is removed, so Ctrl-C leaves neither a broken terminal nor litter.
#pragma once

#include <signal.h>

#include <string_view>

namespace arecon {

// From now on SIGINT, SIGTERM and SIGHUP first write `restoreBytes` (at
// most 63 bytes, copied) to `fd`, then end the process as the signal would
// have. SIGPIPE is ignored, so a terminal that went away cannot end the
// run without its exit code.
void installTerminalRestore(int fd, std::string_view restoreBytes);
// The terminal needs nothing any more; the handlers stay only while a
// pending removal may still need them.
void removeTerminalRestore();

// Installs the same handlers for runs without a terminal, so that an
// interrupted run still removes its pending file.
void installInterruptCleanup();
// The file a signal must remove before the process ends (empty: none).
// Paths longer than the handler's fixed buffer are not registered.
void setPendingRemoval(std::string_view path);

// Holds SIGINT, SIGTERM and SIGHUP back while it lives, so that a step and
// its registration above happen together or not at all.
class InterruptsDeferred {
public:
    InterruptsDeferred();
    ~InterruptsDeferred();
    InterruptsDeferred(const InterruptsDeferred&) = delete;
    InterruptsDeferred& operator=(const InterruptsDeferred&) = delete;

private:
    sigset_t saved_;
};

// A closed pipe or terminal makes write() fail instead of ending the process.
void ignoreBrokenPipe();

}  // namespace arecon
