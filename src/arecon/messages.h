// The program's fatal messages and the one way every pass stops on them.
#pragma once

#include "util/error.h"

#include <cstdio>
#include <exception>
#include <string>
#include <utility>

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

// A file and why it failed, as the detail of a failure says it: the path
// made absolute, then the system's reason (a lock held by another process
// said in those words).
std::string fileDetail(const std::string& path, const Error& error);
std::string fileDetail(const std::string& path, const std::string& reason);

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

// The one way a conversion stops: thrown where the fault is found, shown
// by the driver alone, which then ends the run with exit code 3.
struct Failure : std::exception {
    MessageId id;
    std::string text;    // the message as the panel shows it
    std::string detail;  // what the panel has no room for: path and reason, or command and rule
    Failure(MessageId messageId, std::string messageText, std::string messageDetail = {})
        : id(messageId), text(std::move(messageText)), detail(std::move(messageDetail)) {}
    const char* what() const noexcept override { return text.c_str(); }
};

template <typename... Args>
[[noreturn]] void fail(MessageId id, Args... args) {
    throw Failure(id, formatMessage(id, args...));
}

// The same, with the detail that the line on standard error adds.
template <typename... Args>
[[noreturn]] void failWithDetail(std::string detail, MessageId id, Args... args) {
    throw Failure(id, formatMessage(id, args...), std::move(detail));
}

}  // namespace arecon
