/*
 * Puts an Error into words: a refusal gets a fixed phrase, and Refusal::none gets the system's
 * text for systemCode.
 */
#include "arecon/error_text.h"

namespace arecon {

std::string errorText(const Error& error) {
    switch (error.refusal) {
    case Refusal::none: return systemErrorText(error.systemCode);
    case Refusal::notRegularFile: return "not a regular file";
    case Refusal::foreignLink: return "a symbolic link in a shared directory that another user made; not followed";
    case Refusal::inputFile:
        // With the path IMAIL.AR this reads "the same file as IMAIL.AR".
        return error.path.empty() ? "the same file as an input of the run" : "the same file as " + error.path;
    case Refusal::ownerNotKept: return "the new file cannot be given the old one's owner and group";
    case Refusal::readOnly: return "read-only";
    case Refusal::unrepresentableName: return "a name the file system cannot hold";
    }
    // Reached only by a value that no case names; without a default, compilers can warn of an
    // enumerator left out.
    return systemErrorText(error.systemCode);
}

}  // namespace arecon
