#include "arecon/messages.h"

#include "arecon/error_text.h"
#include "util/path.h"

#include <cerrno>
#include <cstring>

namespace arecon {

const char* const messageTable[messageCount] = {
    "Illegal command in ARECON.CTL (line %u)",
    "Could not open ARECON.CTL: %s",
    "Error: could not allocate enough memory",
    "Error: IMAIL environment variable not set",
    "Error: could not open IMAIL.CF",
    "Error: wrong struct version (expected %d.xx, got %d.%.2d)",
    "Error: could not open IMAIL.AR",
    "Could not open outfile: %s",
    "Missing [EndMatch] in ARECON.CTL (line %u)",
    "Buffer Overflow (line %u)",
    "No DEFAULT MatchBlock in ARECON.CTL",
    "Error: could not read IMAIL.AR (record %ld)",
    "Could not write outfile %s: %s",
};

}  // namespace arecon

namespace arecon {

std::string fileDetail(const std::string& path, const std::string& reason) {
    return absolutePath(path) + ": " + reason;
}

std::string fileDetail(const std::string& path, const Error& error) {
    return fileDetail(path, error.is(EWOULDBLOCK) ? std::string("locked by another process") : errorText(error));
}

}  // namespace arecon
