// The program's fatal messages and the one way every phase stops on them.
#pragma once

#include "screen/status_screen.h"

#include <cstdio>
#include <string>

namespace arecon {

enum MessageId : int {
    msgIllegalCommand = 0,      // %u line
    msgCtlOpenFailed = 1,       // %s system error text
    msgNoMemory = 2,
    msgNoImailVariable = 3,
    msgCfOpenFailed = 4,
    msgWrongStructVersion = 5,  // %d expected major, %d major, %d minor
    msgArOpenFailed = 6,
    msgOutfileOpenFailed = 7,   // %s system error text
    msgMissingEndMatch = 8,     // %u line
    msgBufferOverflow = 9,      // %u line
    msgNoDefaultBlock = 10,
    // Failures the 16-bit program never reported and this one does.
    msgArReadFailed = 11,       // %ld record number
    msgOutfileWriteFailed = 12, // %s output path, %s system error text
    messageCount
};

extern const char* const messageTable[messageCount];

// Unwinds from fatalError to the entry point, which ends the run with 3.
struct FatalExit {
    MessageId id;
};

// printf-style formatting of one message into at most 255 characters.
template <typename... Args>
std::string formatMessage(MessageId id, Args... args) {
    char buffer[256];
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
#endif
    if constexpr (sizeof...(Args) == 0)
        std::snprintf(buffer, sizeof buffer, "%s", messageTable[id]);
    else
        std::snprintf(buffer, sizeof buffer, messageTable[id], args...);
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif
    return buffer;
}

template <typename... Args>
void showMessage(StatusScreen& screen, MessageId id, Args... args) {
    showMessageLine(screen, formatMessage(id, args...));
}

// Shows the message, gives the cursor back and ends the run with exit code 3
// (by unwinding to the entry point, so tests and fuzzers can run in-process).
template <typename... Args>
[[noreturn]] void fatalError(StatusScreen& screen, MessageId id, Args... args) {
    showMessage(screen, id, args...);
    restoreCursor(screen);
    throw FatalExit{id};
}

}  // namespace arecon
