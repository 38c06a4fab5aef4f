// The fatal messages. The panel shows each with the system's reason where
// it has one; the line on standard error gives the reason once, at the end
// of the detail: "Could not open ARECON.CTL: /x/ARECON.CTL: No such file or
// directory".
#include "arecon/messages.h"

#include "util/file_error.h"
#include "util/path.h"

#include <cerrno>

namespace arecon {

namespace {

std::string lineNote(unsigned line) { return " (line " + std::to_string(line) + ")"; }

// A message that names the system's reason: the panel shows it after the
// message's head, the line on standard error once, after the detail's
// place.
[[noreturn]] void failWithReason(MessageId id, const std::string& head, const std::string& reason,
                                 std::string detail, std::string lineHead = {}) {
    throw Failure(id, head + ": " + reason, std::move(detail), lineHead.empty() ? head : std::move(lineHead));
}

}  // namespace

std::string fileDetail(const std::string& path, const std::string& reason) {
    return absolutePath(path) + ": " + reason;
}

std::string fileDetail(const std::string& path, int error) {
    return fileDetail(path, error == EWOULDBLOCK ? std::string("locked by another process") : errorText(error));
}

std::string illegalCommandText(unsigned line) { return "Illegal command in ARECON.CTL" + lineNote(line); }
std::string missingEndMatchText(unsigned line) { return "Missing [EndMatch] in ARECON.CTL" + lineNote(line); }
std::string bufferOverflowText(unsigned line) { return "Buffer Overflow" + lineNote(line); }
std::string noDefaultBlockText() { return "No DEFAULT MatchBlock in ARECON.CTL"; }
std::string noMemoryText() { return "Error: could not allocate enough memory"; }

void failIllegalCommand(unsigned line, std::string detail) {
    throw Failure(msgIllegalCommand, illegalCommandText(line), std::move(detail));
}

void failMissingEndMatch(unsigned line, std::string detail) {
    throw Failure(msgMissingEndMatch, missingEndMatchText(line), std::move(detail));
}

void failBufferOverflow(unsigned line, std::string detail) {
    throw Failure(msgBufferOverflow, bufferOverflowText(line), std::move(detail));
}

void failNoDefaultBlock() { throw Failure(msgNoDefaultBlock, noDefaultBlockText()); }

void failControlFileNotFound(const std::vector<std::string>& tried) {
    std::string places;
    for (const std::string& place : tried) places += (places.empty() ? "" : ", ") + place;
    const std::string reason = errorText(ENOENT);
    failWithReason(msgCtlOpenFailed, "Could not open ARECON.CTL", reason, "tried " + places + ": " + reason);
}

void failControlFileOpen(const std::string& path, const std::string& reason) {
    failWithReason(msgCtlOpenFailed, "Could not open ARECON.CTL", reason, fileDetail(path, reason));
}

void failControlFileOpen(const std::string& path, int error) {
    failWithReason(msgCtlOpenFailed, "Could not open ARECON.CTL", errorText(error), fileDetail(path, error));
}

void failNoOutputLine(const std::string& controlPath) {
    failWithReason(msgOutfileOpenFailed, "Could not open outfile", "no msgareactl line in ARECON.CTL",
                   fileDetail(controlPath, std::string("no msgareactl command names the output file")));
}

void failNoImailVariable() {
    throw Failure(msgNoImailVariable, "Error: IMAIL environment variable not set",
                  "set IMAIL to the tosser's directory");
}

void failTosserConfigOpen(std::string detail) {
    throw Failure(msgCfOpenFailed, "Error: could not open IMAIL.CF", std::move(detail));
}

void failWrongStructVersion(const std::string& path, int expectedMajor, int major, int minor) {
    // The minor part as two digits at least: 4.3 is 4.03.
    const std::string minorDigits = (minor >= 0 && minor < 10 ? "0" : "") + std::to_string(minor);
    throw Failure(msgWrongStructVersion,
                  "Error: wrong struct version (expected " + std::to_string(expectedMajor) + ".xx, got " +
                      std::to_string(major) + "." + minorDigits + ")",
                  fileDetail(path, std::string("written by another version of Imail")));
}

void failAreaFileOpen(std::string detail) {
    throw Failure(msgArOpenFailed, "Error: could not open IMAIL.AR", std::move(detail));
}

void failAreaFileRead(const std::string& path, std::int64_t record) {
    throw Failure(msgArReadFailed, "Error: could not read IMAIL.AR (record " + std::to_string(record) + ")",
                  fileDetail(path, "record " + std::to_string(record) +
                                       " could not be read whole (the file shrank or a read failed)"));
}

void failOutputOpen(const std::string& path, const std::string& reason) {
    failWithReason(msgOutfileOpenFailed, "Could not open outfile", reason, fileDetail(path, reason));
}

void failOutputOpen(const std::string& path, int error) {
    failWithReason(msgOutfileOpenFailed, "Could not open outfile", errorText(error), fileDetail(path, error));
}

void failOutputWrite(const std::string& path, int error) {
    // The line names the file once, as the detail does: made absolute.
    failWithReason(msgOutfileWriteFailed, "Could not write outfile " + path, errorText(error), fileDetail(path, error),
                   "Could not write outfile");
}

std::string sameFileAs(std::string_view inputName) { return "the same file as " + std::string(inputName); }

}  // namespace arecon
