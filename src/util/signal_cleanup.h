// What the process must undo when a signal ends it: the terminal is given
// back (cursor shown, colours reset) and a half-written temporary file is
// removed, so Ctrl-C leaves neither a broken terminal nor litter. The driver
// owns the handlers (InterruptCleanup); the console and the output file
// register what they need undone, whether or not handlers are installed
// (in-process runs in tests have none).
#pragma once

#include "util/interrupt_cleanup.h"

#include <signal.h>
#include <termios.h>

#include <string_view>
#include <vector>

namespace arecon {

// The signals whose default action ends the process and that a handler
// can catch: all of them but SIGXFSZ, which is ignored so that a write
// past the file-size limit fails and is reported, and SIGPIPE, ignored
// too. The faults (SEGV, BUS, FPE, ILL, ABRT, TRAP, SYS) are among them:
// the handler cleans up and re-raises, so the core dump is still made.
// The real-time signals are counted at run time.
std::vector<int> endingSignals();

// The temporary an ending signal must remove, by its name in a directory
// held open (its descriptor must stay open while it is registered): the
// directory's path is never resolved again, whatever has taken its place.
// registerPendingRemoval(path) is the same from the working directory.
[[nodiscard]] bool registerPendingRemovalAt(int directory, std::string_view name);

// InterruptCleanup (util/interrupt_cleanup.h) handles the ending signals.
// Signals the process was started with ignored stay ignored (a run under
// nohup keeps running after a hang-up). SIGPIPE is ignored, so a terminal
// or pipe that went away makes writes fail instead of ending the run
// without its exit code. A suspend (SIGTSTP) gives the terminal back before
// the process stops; a continue and a window change are only noted, for the
// drawing code to act on between areas.

// Bytes (at most 255, copied) written to fd when a signal ends the
// process; empty: nothing to write.
void registerTerminalRestore(int fd, std::string_view restoreBytes);
void clearTerminalRestore();

// Bytes (at most 255, copied) written to the terminal before the restore
// bytes when SIGINT, SIGTERM or SIGHUP ends the run: the reason the
// screen should tell when the prompt comes back. `afterReplace`, when not
// empty, is written instead once the output is in place.
void registerInterruptNotice(std::string_view bytes, std::string_view afterReplace = {});

// The terminal's own modes, put back on fd by every ending signal and by a
// suspend; the terminal restore's fd is the one used.
void registerTerminalModes(int fd, const termios& modes);
void clearTerminalModes();

// What happened to the terminal since the last call, from the handlers.
struct TerminalEvents {
    bool resized = false;  // SIGWINCH
    bool resumed = false;  // SIGCONT, after a suspend or a stop from outside
};
TerminalEvents takeTerminalEvents();

// Holds the ending signals back while it lives, so that a step and its
// registration above happen together or not at all.
class SignalsDeferred {
public:
    SignalsDeferred();
    ~SignalsDeferred();
    SignalsDeferred(const SignalsDeferred&) = delete;
    SignalsDeferred& operator=(const SignalsDeferred&) = delete;

private:
    sigset_t saved_;
};

}  // namespace arecon
