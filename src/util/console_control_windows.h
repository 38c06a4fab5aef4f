// What the Windows build's console control handler gives back to the
// console when Ctrl-C, Ctrl-Break or the closing of the window ends a run.
// The handler runs on a thread of its own while the run goes on, so it and
// every step it must not see half done take one lock.
#pragma once

#include <windows.h>

#include <array>
#include <cstddef>

namespace arecon {

// While it lives, a control event waits: a step and its registration
// happen together or not at all, and no cell is drawn after the handler
// has given the console back.
class ControlEventsDeferred {
public:
    ControlEventsDeferred();
    ~ControlEventsDeferred();
    ControlEventsDeferred(const ControlEventsDeferred&) = delete;
    ControlEventsDeferred& operator=(const ControlEventsDeferred&) = delete;
};

// The longest notice the handler writes, in cells.
inline constexpr std::size_t noticeCells = 80;

struct ConsoleRestore {
    HANDLE console = INVALID_HANDLE_VALUE;
    CONSOLE_CURSOR_INFO cursor{};  // the shape and visibility it had
    COORD position{};              // where the cursor goes
    // Written at noticeAt when Ctrl-C, Ctrl-Break or the window's closing
    // ends the run: the reason, for the user to read when the prompt is back.
    std::array<CHAR_INFO, noticeCells> notice{};
    std::size_t noticeLength = 0;
    COORD noticeAt{};
};

void registerConsoleRestore(const ConsoleRestore& restore);

// The open handle (with delete access) of the file registered for removal:
// a file held open without delete sharing can be deleted only through it.
// clearPendingRemoval() forgets it with the name.
void registerPendingRemovalHandle(HANDLE handle);
void clearConsoleRestore();

}  // namespace arecon
