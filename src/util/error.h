// What went wrong with a file below the application: the system's own
// error number or one of this program's refusals, and the file it
// concerns. Nothing below the application throws; each call that can fail
// returns one of these, empty on success, and the application alone puts
// it into words.
#pragma once

#include <cerrno>
#include <cstdint>
#include <string>
#include <utility>

namespace arecon {

// The program's own decisions, which the system would not have made.
enum class Refusal : std::uint8_t {
    none,
    notRegularFile,       // a pipe, socket or device where a file belongs
    foreignLink,          // a link another user planted in a shared directory
    inputFile,            // the output would overwrite one of the run's inputs
    ownerNotKept,         // a replaced file could not keep its owner and group
    attributesNotKept,    // nor its access control lists and extended attributes
    modeNotKept,          // nor its set-user-ID, set-group-ID or sticky bit
    readOnly,             // a file marked read-only where the system keeps no permissions
    unrepresentableName,  // characters the file system does not allow in a name
    linkOwnerMismatch,    // a link whose owner is neither this user nor the owner of its file
    openFileOnly,         // a process's open file, reached by no name that could be replaced
    replacedWhileOpened,  // another file took the name between the walk and the open, again and again
};

struct [[nodiscard]] Error {
    int systemCode = 0;  // errno's value; 0 for a refusal
    Refusal refusal = Refusal::none;
    // The file concerned; for Refusal::inputFile, the input the target
    // turned out to be.
    std::string path;

    explicit operator bool() const { return systemCode != 0 || refusal != Refusal::none; }
    bool is(int code) const { return refusal == Refusal::none && systemCode == code; }
    bool is(Refusal why) const { return refusal == why; }
};

inline Error systemError(int code, std::string path = {}) {
    return {code, Refusal::none, std::move(path)};
}
inline Error refused(Refusal why, std::string path = {}) {
    return {0, why, std::move(path)};
}
// The same error, said of the file at `path`.
inline Error withPath(Error error, std::string path) {
    error.path = std::move(path);
    return error;
}
// errno's value now, for the file at path.
inline Error lastSystemError(std::string path = {}) {
    return systemError(errno, std::move(path));
}

// The words for an errno value, as the system's users know them
// (error*.cpp, one for each system).
std::string systemErrorText(int code);
// What a directory that is not there is called in the system's words: a
// directory on POSIX systems, a folder on Windows.
std::string_view missingDirectoryText();

}  // namespace arecon
