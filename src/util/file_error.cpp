/*
 * Turns an error number into words, fixed phrases for refusals and systemErrorText for the rest.
 */
#include "util/file_error.h"

namespace arecon {

std::string errorText(int error) {
    switch (error) {
    case refusedNotRegularFile:
        return "not a regular file";
    case refusedForeignLink:
        return "a symbolic link in a shared directory that another user made; not followed";
    case refusedInputFile:
        return "the same file as an input of the run";
    case refusedOwnerNotKept:
        return "the new file cannot be given the old one's owner and group";
    case refusedReadOnly:
        return "read-only";
    case refusedUnrepresentableName:
        return "a name the file system cannot hold";
    // Also reached by 0 and by a refusal without a case, so a new refusal needs its own phrase.
    default:
        return systemErrorText(error);
    }
}

}  // namespace arecon
