// The fatal messages. The panel shows each with the system's reason where
// it has one; the line on standard error gives the reason once, at the end
// of the detail: "Could not open ARECON.CTL: /x/ARECON.CTL: No such file or
// directory".
#include "arecon/messages.h"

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
    // With the head "Could not open outfile" and the reason "read-only", the panel text joins
    // both, while the line head stays without the reason because the detail already ends in it. An
    // empty lineHead means the head serves for both.
    throw Failure(id, head + ": " + reason, std::move(detail), lineHead.empty() ? head : std::move(lineHead));
}

}  // namespace

// A refusal decides the words before the system code is looked at. The switch has no default
// label, so a compiler can warn when a new refusal is given no text here.
std::string errorText(const Error& error) {
    switch (error.refusal) {
    case Refusal::none: return systemErrorText(error.systemCode);
    case Refusal::notRegularFile: return "not a regular file";
    case Refusal::foreignLink: return "a symbolic link in a shared directory that another user made; not followed";
    case Refusal::inputFile:
        // Names the input file where the error carries its path, and falls back to a general
        // phrase where it does not.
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
    }
    // Reached only by a value outside the cases above, since each of them returns.
    return systemErrorText(error.systemCode);
}

// The path is made absolute, so a message still points to one file when the user gave a relative
// name.
std::string fileDetail(const std::string& path, const std::string& reason) {
    return absolutePath(path) + ": " + reason;
}

// A lock held elsewhere is worded here and not in errorText, which keeps the system's words for
// that code. Messages that put errorText in their head can therefore word a lock differently from
// their detail.
std::string fileDetail(const std::string& path, const Error& error) {
    return fileDetail(path, error.is(EWOULDBLOCK) ? std::string("locked by another process") : errorText(error));
}

std::string illegalCommandText(unsigned line) { return "Illegal command in ARECON.CTL" + lineNote(line); }
std::string missingEndMatchText(unsigned line) { return "Missing [EndMatch] in ARECON.CTL" + lineNote(line); }
std::string bufferOverflowText(unsigned line) { return "Buffer Overflow" + lineNote(line); }
std::string noDefaultBlockText() { return "No DEFAULT MatchBlock in ARECON.CTL"; }
// Has no throwing function beside it: the driver passes this text straight to the progress when it
// catches bad_alloc.
std::string noMemoryText() { return "Error: could not allocate enough memory"; }

// The line number goes into the text, and the detail is the caller's, passed on as it comes.
void failIllegalCommand(unsigned line, std::string detail) {
    throw Failure(msgIllegalCommand, illegalCommandText(line), std::move(detail));
}

void failMissingEndMatch(unsigned line, std::string detail) {
    throw Failure(msgMissingEndMatch, missingEndMatchText(line), std::move(detail));
}

void failBufferOverflow(unsigned line, std::string detail) {
    throw Failure(msgBufferOverflow, bufferOverflowText(line), std::move(detail));
}

// Concerns the control file as a whole, so it carries neither a line number nor a detail.
void failNoDefaultBlock() { throw Failure(msgNoDefaultBlock, noDefaultBlockText()); }

// Lists the places in the order they were tried, as in "tried /a/ARECON.CTL, /b/arecon.ctl: No
// such file or directory".
void failControlFileNotFound(const std::vector<std::string>& tried) {
    std::string places;
    for (const std::string& place : tried) places += (places.empty() ? "" : ", ") + place;
    // The lookup hands over no error of its own, so the reason is made from ENOENT to read like a
    // failed open.
    const std::string reason = errorText(systemError(ENOENT));
    failWithReason(msgCtlOpenFailed, "Could not open ARECON.CTL", reason, "tried " + places + ": " + reason);
}

// For a reason already in words; the overload below takes an Error and words it itself.
void failControlFileOpen(const std::string& path, const std::string& reason) {
    failWithReason(msgCtlOpenFailed, "Could not open ARECON.CTL", reason, fileDetail(path, reason));
}

void failControlFileOpen(const std::string& path, const Error& error) {
    failWithReason(msgCtlOpenFailed, "Could not open ARECON.CTL", errorText(error), fileDetail(path, error));
}

// Shares its message id with a failed open of the output, though no open was tried. The detail
// names the control file, since there is no output path to show.
void failNoOutputLine(const std::string& controlPath) {
    failWithReason(msgOutfileOpenFailed, "Could not open outfile", "no msgareactl line in ARECON.CTL",
                   fileDetail(controlPath, std::string("no msgareactl command names the output file")));
}

void failNoImailVariable() {
    throw Failure(msgNoImailVariable, "Error: IMAIL environment variable not set",
                  "set IMAIL to the tosser's directory");
}

// Has the same id as the unset variable, so only the text tells the two cases apart.
void failEmptyImailVariable() {
    throw Failure(msgNoImailVariable, "Error: IMAIL environment variable is empty",
                  "set IMAIL to the tosser's directory");
}

// The detail is used as given; no path or reason is added here.
void failTosserConfigOpen(std::string detail) {
    throw Failure(msgCfOpenFailed, "Error: could not open IMAIL.CF", std::move(detail));
}

void failTosserConfigEmpty(const std::string& path) {
    throw Failure(msgCfOpenFailed, "Error: IMAIL.CF is empty",
                  fileDetail(path, std::string("the file is empty; the tosser's configuration is not in it")));
}

void failWrongStructVersion(const std::string& path, int expectedMajor, int major, int minor) {
    // The minor part as two digits at least: 4.3 is 4.03.
    const std::string minorDigits = (minor >= 0 && minor < 10 ? "0" : "") + std::to_string(minor);
    // A minor of 12 is shown as it is, and a negative one gets no zero in front. The expected side
    // shows only the major part, as in "expected 1.xx, got 4.03".
    throw Failure(msgWrongStructVersion,
                  "Error: wrong struct version (expected " + std::to_string(expectedMajor) + ".xx, got " +
                      std::to_string(major) + "." + minorDigits + ")",
                  fileDetail(path, std::string("written by another version of Imail")));
}

void failAreaFileOpen(std::string detail) {
    throw Failure(msgArOpenFailed, "Error: could not open IMAIL.AR", std::move(detail));
}

// An Error that is not set means that no read failed and the record was merely cut short.
void failAreaFileRead(const std::string& path, std::int64_t record, const Error& error) {
    // A read that failed says why; a file that shrank since it was opened
    // failed no read.
    const std::string what = "record " + std::to_string(record);
    // The record number stands in both the text and the detail, so each can be read alone.
    throw Failure(msgArReadFailed, "Error: could not read IMAIL.AR (" + what + ")",
                  fileDetail(path, error ? what + " could not be read: " + errorText(error)
                                         : what + " could not be read whole (the file shrank)"));
}

void failOutputOpen(const std::string& path, const std::string& reason) {
    failWithReason(msgOutfileOpenFailed, "Could not open outfile", reason, fileDetail(path, reason));
}

// The reason is worded twice, by errorText for the panel and by fileDetail for the line.
void failOutputOpen(const std::string& path, const Error& error) {
    failWithReason(msgOutfileOpenFailed, "Could not open outfile", errorText(error), fileDetail(path, error));
}

// The panel's head carries the path as given, so a shorter line head is passed. For out.ctl on a
// full disk the panel reads "Could not write outfile out.ctl: No space left on device", and the
// line reads "Could not write outfile" followed by the absolute path and the reason.
void failOutputWrite(const std::string& path, const Error& error) {
    // The line names the file once, as the detail does: made absolute.
    failWithReason(msgOutfileWriteFailed, "Could not write outfile " + path, errorText(error), fileDetail(path, error),
                   "Could not write outfile");
}

}  // namespace arecon
