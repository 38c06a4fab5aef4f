#include "arecon/output_target.h"

#include "util/ascii.h"
#include "util/open_file.h"
#include "util/path.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>

namespace arecon {

namespace {

// A link in a directory that every user may write to and only the owners
// of entries may delete from (/tmp, a shared spool) can be planted by any
// user at any name. Such a link is followed only when it belongs to this
// user or to the directory's owner: the kernel's protected-symlinks rule,
// which many systems leave off and which does not guard links this
// program resolves itself.
Error judgeLink(const struct stat& directory, const struct stat& link, const std::string& linkPath) {
    const bool shared = (directory.st_mode & S_ISVTX) != 0 && (directory.st_mode & S_IWOTH) != 0;
    if (!shared || link.st_uid == ::geteuid() || link.st_uid == directory.st_uid) return {};
    return refused(Refusal::foreignLink, linkPath);
}

}  // namespace

Error walkOutputPath(const std::string& path, WalkedPath& walked) { return walkPath(path, judgeLink, walked); }

namespace {

// The standard stream that path names as such, whatever it leads to: 1 or
// 2, else -1.
int streamNamed(const std::string& path) {
    const std::string normal = std::filesystem::path(path).lexically_normal().string();
    const std::string pid = std::to_string(::getpid());
    for (const int fd : {STDOUT_FILENO, STDERR_FILENO}) {
        const std::string number = std::to_string(fd);
        for (const std::string& name :
             {std::string(fd == STDOUT_FILENO ? "/dev/stdout" : "/dev/stderr"), "/dev/fd/" + number,
              "/proc/self/fd/" + number, "/proc/thread-self/fd/" + number, "/proc/" + pid + "/fd/" + number})
            if (normal == name) return fd;
    }
    return -1;
}

// The standard output or standard error that path leads to: /dev/stdout
// and its kind are how a user sends the output to a pipe, the terminal or
// the log that cron's line appends to. A regular file is taken for the
// stream only by the stream's own name; by its own, it is replaced as any
// other file. -1 otherwise.
int standardStreamAt(const std::string& path) {
    struct stat named {};
    if (::stat(path.c_str(), &named) != 0) return -1;
    const int byName = streamNamed(path);
    for (const int fd : {STDOUT_FILENO, STDERR_FILENO}) {
        struct stat open {};
        if (::fstat(fd, &open) == 0 && identityOf(open) == identityOf(named) &&
            (!S_ISREG(named.st_mode) || fd == byName))
            return fd;
    }
    return -1;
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
        if (input.path.empty()) continue;
        const std::string inputName = fileNameOf(input.path);
        const bool sameName =
            input.anyCase ? equalsIgnoringAsciiCase(target.name, inputName) : target.name == inputName;
        if (sameName && inDirectoryOf(target, input.path)) return &input;
    }
    return nullptr;
}

// An existing target: a device cannot be replaced, and opening a pipe
// without a reader would wait for one forever.
Error judgeExisting(const WalkedPath& target, const struct stat& status, std::span<const RunInput> inputs) {
    if (S_ISDIR(status.st_mode)) return systemError(EISDIR, target.path);
    if (!S_ISREG(status.st_mode)) return refused(Refusal::notRegularFile, target.path);
    const auto input = std::find_if(inputs.begin(), inputs.end(),
                                    [&](const RunInput& run) { return run.identity == identityOf(status); });
    return input != inputs.end() ? refused(Refusal::inputFile, input->name) : Error{};
}

}  // namespace

Error judgeReplacement(const WalkedPath& target, std::span<const RunInput> inputs) {
    if (const RunInput* input = inputNamedBy(target, inputs)) return refused(Refusal::inputFile, input->name);
    struct stat status {};
    if (!statusAt(target, status)) return {};
    const auto input = std::find_if(inputs.begin(), inputs.end(),
                                    [&](const RunInput& run) { return run.identity == identityOf(status); });
    return input != inputs.end() ? refused(Refusal::inputFile, input->name) : Error{};
}

Error chooseOutputTarget(const std::string& path, std::span<const RunInput> inputs, OutputTarget& target) {
    if (path.empty()) return systemError(ENOENT, path);
    if (const int stream = standardStreamAt(path); stream >= 0) {
        target.direct.reset(::fcntl(stream, F_DUPFD_CLOEXEC, 0));
        target.standardStream = stream;
        return target.direct ? Error{} : lastSystemError(path);
    }
    if (Error error = walkOutputPath(path, target.file)) return error;
    if (const RunInput* input = inputNamedBy(target.file, inputs)) return refused(Refusal::inputFile, input->name);
    struct stat status {};
    if (statusAt(target.file, status)) return judgeExisting(target.file, status, inputs);
    return errno == ENOENT ? Error{} : lastSystemError(target.file.path);
}

}  // namespace arecon
