// The fatal messages. The panel shows each with its reason where it has
// one, ours in words short enough for its message field; the line on
// standard error gives the reason once, in full, at the end of the detail:
// "Could not open ARECON.CTL: /x/ARECON.CTL: No such file or directory".
#include "ctl/messages.h"

#include "util/path.h"

#include <cerrno>

namespace arecon {

namespace {

std::string lineNote(unsigned line) {
    return " (line " + std::to_string(line) + ")";
}

constexpr std::string_view lockedText = "locked by another process";

// A message that names the reason: the panel shows it after the message's
// head, in its short form where ours has one, the line on standard error
// once, in full, after the detail's place.
[[noreturn]] void failWithReason(MessageId id, const std::string& head, const std::string& reason, std::string detail) {
    throw Failure(id, head + ": " + reason, std::move(detail), head);
}

}  // namespace

std::string errorText(const Error& error) {
    switch (error.refusal) {
    case Refusal::none: return systemErrorText(error.systemCode);
    case Refusal::notRegularFile: return "not a regular file";
    case Refusal::foreignLink: return "a symbolic link in a shared directory that another user made; not followed";
    case Refusal::inputFile:
        return error.path.empty() ? "the same file as an input of the run" : "the same file as " + error.path;
    case Refusal::ownerNotKept: return "the new file cannot be given the old one's owner and group";
    case Refusal::attributesNotKept:
        return "the new file cannot be given the old one's access control lists and extended attributes";
    case Refusal::modeNotKept:
        return "the new file cannot be given the old one's set-user-ID, set-group-ID and sticky bits";
    case Refusal::readOnly: return "read-only";
    case Refusal::unrepresentableName: return "a name the file system cannot hold";
    case Refusal::linkOwnerMismatch:
        return "a symbolic link whose owner is neither this user nor the owner of the file it points to; not followed";
    case Refusal::openFileOnly: return "an open file of a process, with no name to replace it by";
    case Refusal::replacedWhileOpened: return "replaced by another file each time it was opened";
    }
    return systemErrorText(error.systemCode);
}

// What the panel's message field holds beside the longest head of a
// failure: the gist of the refusal, the whole of which is on standard error.
std::string errorShortText(const Error& error) {
    constexpr std::size_t room = messageRoom - std::string_view("Could not open ARECON.CTL: ").size();
    switch (error.refusal) {
    case Refusal::none: return systemErrorText(error.systemCode);
    case Refusal::notRegularFile: return "not a regular file";
    case Refusal::foreignLink: return "another user's symbolic link";
    case Refusal::inputFile: {
        // The input is named as the program's files are known (IMAIL.AR).
        std::string named = "the same file as " + error.path;
        return named.size() <= room && !error.path.empty() ? named : "the same file as an input";
    }
    case Refusal::ownerNotKept: return "owner and group not kept";
    case Refusal::attributesNotKept: return "ACLs and attributes not kept";
    case Refusal::modeNotKept: return "set-ID/sticky bits not kept";
    case Refusal::readOnly: return "read-only";
    case Refusal::unrepresentableName: return "a name the disk cannot hold";
    case Refusal::linkOwnerMismatch: return "symbolic link owner mismatch";
    case Refusal::openFileOnly: return "a process's open file";
    case Refusal::replacedWhileOpened: return "replaced while opened";
    }
    return systemErrorText(error.systemCode);
}

std::string fileDetail(const std::string& path, const std::string& reason) {
    return absolutePath(path) + ": " + reason;
}

namespace {

// A lock of this program's kind is said in those words, on the panel as on
// the line.
std::string panelReason(const Error& error) {
    return error.is(EWOULDBLOCK) ? std::string(lockedText) : errorShortText(error);
}

}  // namespace

// A link refused on the way to a file is named after the file: the file
// says what the run wanted, the link what stopped it.
std::string placeOf(const std::string& path, const Error& error) {
    const bool link = error.is(Refusal::foreignLink) || error.is(Refusal::linkOwnerMismatch);
    if (!link || error.path.empty() || absolutePath(error.path) == absolutePath(path))
        return absolutePath(path);
    return absolutePath(path) + ": " + absolutePath(error.path);
}

std::string fileDetail(const std::string& path, const Error& error) {
    return placeOf(path, error) + ": " + (error.is(EWOULDBLOCK) ? std::string(lockedText) : errorText(error));
}

std::string illegalCommandText(unsigned line) {
    return "Illegal command in ARECON.CTL" + lineNote(line);
}
std::string missingEndMatchText(unsigned line) {
    return "Missing [EndMatch] in ARECON.CTL" + lineNote(line);
}
std::string bufferOverflowText(unsigned line) {
    return "Buffer Overflow" + lineNote(line);
}
std::string noDefaultBlockText() {
    return "No DEFAULT MatchBlock in ARECON.CTL";
}
std::string noMemoryText() {
    return "Error: could not allocate enough memory";
}

void failIllegalCommand(unsigned line, std::string detail) {
    throw Failure(msgIllegalCommand, illegalCommandText(line), std::move(detail));
}

void failMissingEndMatch(unsigned line, std::string detail) {
    throw Failure(msgMissingEndMatch, missingEndMatchText(line), std::move(detail));
}

void failBufferOverflow(unsigned line, std::string detail) {
    throw Failure(msgBufferOverflow, bufferOverflowText(line), std::move(detail));
}

void failNoDefaultBlock(std::string_view path, unsigned swallowedLine, unsigned blockLine) {
    if (swallowedLine == 0)
        throw Failure(msgNoDefaultBlock, noDefaultBlockText());
    throw Failure(msgNoDefaultBlock, noDefaultBlockText(),
                  std::string(path) + ":" + std::to_string(swallowedLine) +
                      ": [matcharea default] was read as template text of the block begun at line " +
                      std::to_string(blockLine) + ", which lacks its [endmatch] before it");
}

void failControlFileNotFound(const std::vector<std::string>& tried) {
    std::string places;
    for (const std::string& place : tried)
        places += (places.empty() ? "" : ", ") + place;
    const std::string reason = errorText(systemError(ENOENT));
    failWithReason(msgCtlOpenFailed, "Could not open ARECON.CTL", reason, "tried " + places + ": " + reason);
}

void failControlFileOpen(const std::string& path, const Error& error) {
    failWithReason(msgCtlOpenFailed, "Could not open ARECON.CTL", panelReason(error), fileDetail(path, error));
}

void failIncludeFileOpen(std::string_view controlPath, unsigned line, const std::string& path, const Error& error) {
    failWithReason(msgCtlOpenFailed, "Could not open includefile", panelReason(error),
                   std::string(controlPath) + ":" + std::to_string(line) + ": includefile: " + fileDetail(path, error));
}

void failNoOutputLine(const std::string& controlPath) {
    // The control file is where the name is missing, not the output.
    failWithReason(msgOutfileOpenFailed, "Could not open outfile", "no msgareactl command",
                   "no msgareactl command in " + absolutePath(controlPath));
}

void failNoImailVariable() {
    throw Failure(msgNoImailVariable, "Error: IMAIL environment variable not set",
                  "it must name the tosser's directory");
}

void failEmptyImailVariable() {
    throw Failure(msgNoImailVariable, "Error: IMAIL environment variable is empty",
                  "it must name the tosser's directory");
}

void failTosserConfigOpen(std::string detail) {
    throw Failure(msgCfOpenFailed, "Error: could not open IMAIL.CF", std::move(detail));
}

std::string noSuchDirectoryDetail(const std::string& directory) {
    return fileDetail(directory, std::string(missingDirectoryText()));
}

std::string notADirectoryDetail(const std::string& directory) {
    return fileDetail(directory, std::string("not a directory"));
}

void failTosserConfigEmpty(const std::string& path) {
    throw Failure(msgCfOpenFailed, "Error: IMAIL.CF is empty", absolutePath(path));
}

void failWrongStructVersion(const std::string& path, int expectedMajor, int major, int minor) {
    // The minor part as two digits at least: 4.3 is 4.03.
    const std::string minorDigits = (minor >= 0 && minor < 10 ? "0" : "") + std::to_string(minor);
    const std::string message = "Error: wrong struct version (expected " + std::to_string(expectedMajor) + ".xx, got " +
                                std::to_string(major) + "." + minorDigits + ")";
    // Three digits in both parts, which no version of the tosser has, leave
    // the panel's field no room for the "Error: " before it.
    const std::string_view error = "Error: ";
    std::string shown = message.size() <= messageRoom ? message : message.substr(error.size());
    throw Failure(msgWrongStructVersion, std::move(shown),
                  fileDetail(path, std::string("written by another release of Imail")), message);
}

void failAreaFileOpen(std::string detail) {
    throw Failure(msgArOpenFailed, "Error: could not open IMAIL.AR", std::move(detail));
}

void failAreaFileRead(const std::string& path, std::int64_t record, const Error& error) {
    // A read that failed says why; a file that shrank since it was opened
    // failed no read.
    throw Failure(msgArReadFailed, "Error: could not read IMAIL.AR (record " + std::to_string(record) + ")",
                  fileDetail(path, error ? errorText(error) : std::string("the file shrank")));
}

void failOutputOpen(const std::string& path, const Error& error) {
    failWithReason(msgOutfileOpenFailed, "Could not open outfile", panelReason(error), fileDetail(path, error));
}

void failOutputOpenHeld(const std::string& path, const Error& error) {
    failWithReason(msgOutfileOpenFailed, "Could not open outfile", errorShortText(error),
                   placeOf(path, error) + ": " + errorText(error));
}

void failOutputWrite(const std::string& path, const Error& error) {
    // The path is the detail's alone: beside the head it would push the
    // reason out of the panel's field.
    failWithReason(msgOutfileWriteFailed, "Could not write outfile", panelReason(error), fileDetail(path, error));
}

Failure emptyOutputRefused(const std::string& path, std::size_t areasHeld) {
    return Failure(msgEmptyOutputRefused, "Error: no area converted; the output file is kept",
                   fileDetail(path, "it holds " + std::to_string(areasHeld) + (areasHeld == 1 ? " area" : " areas") +
                                        "; --allow-empty replaces it with none"));
}

}  // namespace arecon
