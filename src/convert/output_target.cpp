#include "convert/output_target.h"

#include "util/ascii.h"
#include "util/open_file.h"
#include "util/path.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

namespace arecon {

Result<WalkedPath> walkOutputPath(const std::string& path) {
    return walkPath(path, judgeLinkByOwner);
}

namespace {

// The standard output or standard error that the walk reached: /dev/stdout
// and its kind are how a user sends the output to a pipe, the terminal or
// the log that cron's line appends to. Known by what it is, whatever name
// led there; but a regular file is taken for the stream only when the
// walk went through the stream's own descriptor link, so that by its own
// name it is replaced as any other file. 0 otherwise.
int standardStreamAt(const WalkedPath& walked, const struct stat& reached) {
    for (const int fd : {STDOUT_FILENO, STDERR_FILENO}) {
        struct stat open {};
        if (::fstat(fd, &open) == 0 && identityOf(open) == identityOf(reached) &&
            (!S_ISREG(reached.st_mode) || walked.openFileLink))
            return fd;
    }
    return 0;
}

const RunInput* inputIdentical(const struct stat& status, std::span<const RunInput> inputs) {
    const auto input = std::find_if(inputs.begin(), inputs.end(),
                                    [&](const RunInput& run) { return run.identity == identityOf(status); });
    return input != inputs.end() ? &*input : nullptr;
}

// Whether the directory the walk holds is the one `path` lies in.
bool inDirectoryOf(const WalkedPath& target, const std::string& path) {
    struct stat held {};
    struct stat other {};
    const std::string directory = directoryOf(path);
    return ::fstat(target.directory.get(), &held) == 0 &&
           ::stat(directory.empty() ? "." : directory.c_str(), &other) == 0 && identityOf(held) == identityOf(other);
}

// The input that `target` names by its name: whatever file is there now,
// the tosser reads it by that name on its next run.
const RunInput* inputNamedBy(const WalkedPath& target, std::span<const RunInput> inputs) {
    for (const RunInput& input : inputs) {
        if (input.path.empty())
            continue;
        const std::string inputName = fileNameOf(input.path);
        const bool sameName =
            input.anyCase ? equalsIgnoringAsciiCase(target.name, inputName) : target.name == inputName;
        if (sameName && inDirectoryOf(target, input.path))
            return &input;
    }
    return nullptr;
}

// An existing target: a device cannot be replaced, and opening a pipe
// without a reader would wait for one forever.
Error judgeExisting(const WalkedPath& target, const struct stat& status, std::span<const RunInput> inputs) {
    if (S_ISDIR(status.st_mode))
        return systemError(EISDIR, target.path);
    if (!S_ISREG(status.st_mode))
        return refused(Refusal::notRegularFile, target.path);
    if (const RunInput* input = inputIdentical(status, inputs))
        return refused(Refusal::inputFile, input->name);
    // Another process's open file has no name that a new file could take.
    if (target.name.empty())
        return refused(Refusal::openFileOnly, target.path);
    return {};
}

}  // namespace

Error judgeReplacement(const WalkedPath& target, std::span<const RunInput> inputs) {
    if (const RunInput* input = inputNamedBy(target, inputs))
        return refused(Refusal::inputFile, input->name);
    const Result<struct stat> status = statusAt(target);
    if (!status)
        return {};
    const RunInput* input = inputIdentical(*status, inputs);
    return input ? refused(Refusal::inputFile, input->name) : Error{};
}

Result<OutputTarget> chooseOutputTarget(const std::string& path, std::span<const RunInput> inputs) {
    if (path.empty())
        return systemError(ENOENT, path);
    Result<WalkedPath> walked = walkOutputPath(path);
    if (!walked)
        return walked.error();
    WalkedPath& file = *walked;
    struct stat status {};
    if (file.entry) {
        if (::fstat(file.entry.get(), &status) != 0)
            return lastSystemError(file.path);
        if (const int stream = standardStreamAt(file, status)) {
            // `>> IMAIL.AR` with the output on standard output would add
            // the area file to the tosser's.
            if (const RunInput* input = inputIdentical(status, inputs))
                return refused(Refusal::inputFile, input->name);
            UniqueFd direct(::fcntl(stream, F_DUPFD_CLOEXEC, 0));
            if (!direct)
                return lastSystemError(path);
            return OutputTarget(StreamTarget{
                stream == STDOUT_FILENO ? StreamTarget::Stream::standardOutput : StreamTarget::Stream::standardError,
                std::move(direct)});
        }
    }
    if (const RunInput* input = inputNamedBy(file, inputs))
        return refused(Refusal::inputFile, input->name);
    bool exists = static_cast<bool>(file.entry);
    if (!exists) {
        // Nothing was there at the walk; something may be now.
        const Result<struct stat> now = statusAt(file);
        if (!now && !now.error().is(ENOENT))
            return now.error();
        exists = static_cast<bool>(now);
        if (exists)
            status = *now;
    }
    if (exists) {
        if (Error error = judgeExisting(file, status, inputs))
            return error;
    }
    return OutputTarget(std::move(file));
}

}  // namespace arecon
