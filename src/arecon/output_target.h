// What the output file may be: the program's policy on what it replaces.
// Each rule here guards a user's files from a run that was pointed at the
// wrong name, or from another user who planted one.
#pragma once

#include "util/atomic_file.h"
#include "util/error.h"
#include "util/file_identity.h"
#include "util/unique_fd.h"

#include <span>
#include <string>

namespace arecon {

// A file the run reads, which its output must never overwrite.
struct RunInput {
    FileIdentity identity;
    std::string name;  // as the messages name it
};

struct OutputTarget {
    UniqueFd direct;   // written as it is, when set: a standard stream, the null device
    std::string path;  // otherwise the file to replace, links resolved
    // The program's own standard output (1) or error (2) that `direct`
    // writes to; 0 for none.
    int standardStream = 0;
};

// A target that is a symbolic link keeps the link: the file it points to
// is replaced. A link in a sticky, world-writable directory is followed
// only when it belongs to this user or to the directory's owner, as the
// kernel's protected-symlinks rule would have it (Refusal::foreignLink).
// This process's standard output or error is written directly, whatever
// it is: a pipe or terminal reached by any name, and a regular file (a log
// opened for appending among them) when the path is one of the names of
// the stream itself (/dev/stdout, /proc/self/fd/1 and their kind), so
// that the file is neither replaced nor its history lost; any other target that exists and is no regular file
// is refused (EISDIR for a directory, Refusal::notRegularFile otherwise),
// never opened, so a pipe cannot hang the run. A target that is one of
// `inputs` is refused (Refusal::inputFile, naming the input). An existing
// regular file that may not be written is refused with the error the
// direct open would give.
Error chooseOutputTarget(const std::string& path, std::span<const RunInput> inputs, OutputTarget& target);

// The output opened as its policy allows. With `standardStream`, which of
// the program's standard streams it writes to (0 for none).
inline Error openOutputFile(AtomicFile& file, const std::string& path, std::span<const RunInput> inputs = {},
                            int* standardStream = nullptr) {
    OutputTarget target;
    if (Error error = chooseOutputTarget(path, inputs, target)) return error;
    if (standardStream) *standardStream = target.standardStream;
    if (!target.direct) return file.openReplacing(target.path);
    file.openDirect(std::move(target.direct), path);
    return {};
}

}  // namespace arecon
