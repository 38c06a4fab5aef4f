// What a run of its own process needs undone when it is ended from outside:
// a half-written temporary output file is removed and the screen given
// back. On POSIX systems the ending signals do it (util/signal_cleanup.h
// tells the terminal's share); on Windows the console's control events,
// Ctrl-C, Ctrl-Break and the closing of the console window, do.
#pragma once

#include <string_view>

namespace arecon {

// While it lives, an ending event first undoes what is registered, then
// ends the process as it would have ended.
class InterruptCleanup {
public:
    InterruptCleanup();
    ~InterruptCleanup();
    InterruptCleanup(const InterruptCleanup&) = delete;
    InterruptCleanup& operator=(const InterruptCleanup&) = delete;
};

// The file an ending event must remove before the process ends. Paths
// longer than the handler's fixed buffer are refused (false): the caller
// must not create what it could not register.
[[nodiscard]] bool registerPendingRemoval(std::string_view path);
void clearPendingRemoval();

// The line (at most 255 bytes, copied) written to standard error when an
// interruption (Ctrl-C, SIGTERM, a hang-up; on Windows Ctrl-C, Ctrl-Break,
// the console's closing) ends a run that shows no panel, so a run killed
// from cron says why it stopped. Empty: nothing is written. `afterReplace`,
// when not empty, is written instead once the new output is in place.
void registerInterruptLine(std::string_view line, std::string_view afterReplace = {});

// The new output has replaced the old: an interruption from now on tells
// so instead of the old file being kept.
void noteOutputInPlace(bool inPlace = true);

// Past a file-size limit a write must fail and be reported, not end the
// process with its temporary output left behind.
void keepRunningPastFileSizeLimit();

}  // namespace arecon
