// Gives the terminal back when the process is ended by a signal: cursor
// shown again, colours reset, the cursor below the panel.
#pragma once

#include <string_view>

namespace arecon {

// From now on SIGINT, SIGTERM and SIGHUP first write `restoreBytes` (at
// most 63 bytes, copied) to `fd`, then end the process as the signal would
// have. SIGPIPE is ignored, so a terminal that went away cannot end the
// run without its exit code.
void installTerminalRestore(int fd, std::string_view restoreBytes);
// Puts back the handlers that were in place before installTerminalRestore.
void removeTerminalRestore();

// A closed pipe or terminal makes write() fail instead of ending the process.
void ignoreBrokenPipe();

}  // namespace arecon
