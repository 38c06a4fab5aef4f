#include "arecon/output_target.h"

#include "util/open_file.h"
#include "util/path.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

namespace arecon {

namespace {

// A link in a directory that every user may write to and only the owners
// of entries may delete from (/tmp, a shared spool) can be planted by any
// user at any name. Such a link is followed only when it belongs to this
// user or to the directory's owner: the kernel's protected-symlinks rule,
// which does not guard links this program resolves itself.
bool mayFollow(const std::string& link, const struct stat& linkStatus) {
    const std::string directory = directoryOf(link);
    struct stat status {};
    if (::stat(directory.empty() ? "." : directory.c_str(), &status) != 0) return false;
    const bool shared = (status.st_mode & S_ISVTX) != 0 && (status.st_mode & S_IWOTH) != 0;
    return !shared || linkStatus.st_uid == ::geteuid() || linkStatus.st_uid == status.st_uid;
}

Error readLink(const std::string& link, const struct stat& status, std::string& text) {
    std::vector<char> buffer(static_cast<std::size_t>(status.st_size > 0 ? status.st_size : 255) + 1);
    for (;;) {
        const ssize_t length = ::readlink(link.c_str(), buffer.data(), buffer.size());
        if (length < 0) return lastSystemError(link);
        if (static_cast<std::size_t>(length) < buffer.size()) {
            text.assign(buffer.data(), static_cast<std::size_t>(length));
            return {};
        }
        buffer.resize(buffer.size() * 2);  // the link changed under us
    }
}

// Follows a chain of symbolic links to the name that is no link (or does
// not exist yet: a dangling link creates the file it names, as a direct
// open would). Relative link texts are taken from the link's directory.
Error resolveLinks(const std::string& path, std::string& resolved) {
    std::string current = path;
    for (int depth = 0;; ++depth) {
        struct stat status {};
        const bool missing = ::lstat(current.c_str(), &status) != 0;
        if (missing && errno != ENOENT) return lastSystemError(current);
        if (missing || !S_ISLNK(status.st_mode)) {
            resolved = std::move(current);
            return {};
        }
        if (depth >= 40) return systemError(ELOOP, path);
        if (!mayFollow(current, status)) return refused(Refusal::foreignLink, current);
        std::string target;
        if (Error error = readLink(current, status, target)) return error;
        current = (!target.empty() && target[0] == '/') ? target : joinPath(directoryOf(current), target);
    }
}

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

// An existing target: a device cannot be replaced, and opening a pipe
// without a reader would wait for one forever.
Error judgeExisting(const std::string& target, const struct stat& status, std::span<const RunInput> inputs) {
    if (S_ISDIR(status.st_mode)) return systemError(EISDIR, target);
    if (!S_ISREG(status.st_mode)) return refused(Refusal::notRegularFile, target);
    const auto input = std::find_if(inputs.begin(), inputs.end(),
                                    [&](const RunInput& run) { return run.identity == identityOf(status); });
    if (input != inputs.end()) return refused(Refusal::inputFile, input->name);
    // Renaming over a file needs only the directory's permission; a file
    // the user has made read-only must still stop the run.
    UniqueFd probe;
    return openRegularFile(target, OpenFor::writing, probe);
}

}  // namespace

Error chooseOutputTarget(const std::string& path, std::span<const RunInput> inputs, OutputTarget& target) {
    if (path.empty()) return systemError(ENOENT, path);
    if (const int stream = standardStreamAt(path); stream >= 0) {
        target.direct.reset(::fcntl(stream, F_DUPFD_CLOEXEC, 0));
        target.standardStream = stream;
        return target.direct ? Error{} : lastSystemError(path);
    }
    if (Error error = resolveLinks(path, target.path)) return error;
    struct stat status {};
    if (::lstat(target.path.c_str(), &status) == 0) return judgeExisting(target.path, status, inputs);
    return errno == ENOENT ? Error{} : lastSystemError(target.path);
}

}  // namespace arecon
