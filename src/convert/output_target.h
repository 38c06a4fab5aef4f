// What the output file may be: the program's policy on what it replaces.
// Each rule here guards a user's files from a run that was pointed at the
// wrong name, or from another user who planted one.
#pragma once

#include "util/atomic_file.h"
#include "util/error.h"
#include "util/file_identity.h"
#include "util/path_walk.h"
#include "util/result.h"
#include "util/unique_fd.h"

#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace arecon {

// A file the run reads, which its output must never overwrite.
struct RunInput {
    FileIdentity identity;
    std::string name;  // as the messages name it
    // Where it was read, when known: a file of the same name in the same
    // directory is the input too, even when a new file has taken its
    // place since it was read. With anyCase, a name that differs only in
    // case is the same: the tosser's files are found in any case.
    std::string path;
    bool anyCase = false;
};

// An output written as it is, never replaced.
struct StreamTarget {
    enum class Stream : std::uint8_t {
        standardOutput,  // the program's own
        standardError,
        nullDevice,  // NUL on Windows, which users name for no output at all
    };
    Stream stream = Stream::standardOutput;
    UniqueFd fd;  // the stream's own descriptor duplicated, or the device opened
};

// Where the output goes: written as it is, or the file to replace,
// reached from its directory.
using OutputTarget = std::variant<StreamTarget, WalkedPath>;

// The output's path walked a part at a time (util/path_walk.h), every
// symbolic link on it judged as judgeLinkByOwner would have it,
// directories included (Refusal::linkOwnerMismatch or
// Refusal::foreignLink, naming the link). The writing run and the dry run
// both reach the output by the walk, and by no path after it: a directory
// swapped for a link meanwhile is not followed.
Result<WalkedPath> walkOutputPath(const std::string& path);

// A target that is a symbolic link keeps the link: the file it points to
// is replaced, the links followed as walkOutputPath allows. What the walk
// reached is then judged by what it is. This process's standard output or
// error is written directly: a pipe or terminal reached by any name, and a
// regular file (a log opened for appending among them) when the walk went
// through the stream's own descriptor link (/dev/stdout, /proc/self/fd/1,
// a link to one of them, by whatever spelling), so that the file is
// neither replaced nor its history lost; by its own name a regular file is
// replaced like any other. Any other target that exists and is no regular
// file is refused (EISDIR for a directory, Refusal::notRegularFile
// otherwise), never opened, so a pipe cannot hang the run. A target that
// is one of `inputs`, by identity or by name, is refused
// (Refusal::inputFile, naming the input), a standard stream among them.
Result<OutputTarget> chooseOutputTarget(const std::string& path, std::span<const RunInput> inputs);

// Refusal::inputFile when `target` is now one of `inputs`: asked again
// right before the replacement, so that an input renamed into the target's
// place after the open is not replaced. (A file that may not be written
// is AtomicFile's to refuse, and only when it is not kept unchanged.)
Error judgeReplacement(const WalkedPath& target, std::span<const RunInput> inputs);

// The output opened on the target chosen for `path`: a file to replace is
// judged again right before the replacement.
inline Error openOutputTarget(AtomicFile& file, OutputTarget target, const std::string& path,
                              std::span<const RunInput> inputs = {}) {
    if (StreamTarget* stream = std::get_if<StreamTarget>(&target)) {
        file.openDirect(std::move(stream->fd), path);
        return {};
    }
    file.checkBeforeReplacing([runInputs = std::vector<RunInput>(inputs.begin(), inputs.end())](
                                  const WalkedPath& replaced) { return judgeReplacement(replaced, runInputs); });
    return file.openReplacing(std::get<WalkedPath>(std::move(target)));
}

// The output opened as its policy allows.
inline Error openOutputFile(AtomicFile& file, const std::string& path, std::span<const RunInput> inputs = {}) {
    Result<OutputTarget> target = chooseOutputTarget(path, inputs);
    if (!target)
        return target.error();
    return openOutputTarget(file, std::move(*target), path, inputs);
}

}  // namespace arecon
