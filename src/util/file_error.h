// The file layer's one error convention: an int that is 0, an errno value,
// or one of the refusals below, which are this program's own decisions and
// have no errno of their own.
#pragma once

#include <string>

namespace arecon {

enum FileRefusal : int {
    // Numbered beyond every errno value.
    refusedNotRegularFile = 1 << 16,  // a pipe, socket or device where a file belongs
    refusedForeignLink,               // a link another user planted in a shared directory
    refusedInputFile,                 // the output would overwrite one of the run's inputs
    refusedOwnerNotKept,              // a replaced file could not keep its owner and group
    refusedReadOnly,                  // a file marked read-only where the system keeps no permissions
    refusedUnrepresentableName,       // characters the file system does not allow in a name
};

// The words for an error: the system's for an errno value, ours for a
// refusal.
std::string errorText(int error);
// The words for an errno value, as the system's users know them.
std::string systemErrorText(int error);

}  // namespace arecon
