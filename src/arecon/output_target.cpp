#include "arecon/output_target.h"

#include "util/ascii.h"
#include "util/open_file.h"
#include "util/path.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <deque>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace arecon {

namespace {

// A link in a directory that every user may write to and only the owners
// of entries may delete from (/tmp, a shared spool) can be planted by any
// user at any name. Such a link is followed only when it belongs to this
// user or to the directory's owner: the kernel's protected-symlinks rule,
// which many systems leave off and which does not guard links this
// program resolves itself.
bool mayFollow(const std::string& directory, const struct stat& linkStatus) {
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

// The parts of `text`, put before those still to be resolved; empty parts
// (doubled slashes) dropped.
void pushParts(std::string_view text, std::deque<std::string>& parts) {
    std::deque<std::string> read;
    while (!text.empty()) {
        const std::size_t slash = std::min(text.find('/'), text.size());
        if (slash > 0) read.emplace_back(text.substr(0, slash));
        text.remove_prefix(std::min(slash + 1, text.size()));
    }
    parts.insert(parts.begin(), read.begin(), read.end());
}

// ".." after `resolved`: it holds no link, so its parent is the name
// without its last part.
std::string parentOf(const std::string& resolved) {
    if (resolved == "/") return resolved;
    const std::size_t slash = resolved.rfind('/');
    const std::string last = slash == std::string::npos ? resolved : resolved.substr(slash + 1);
    if (resolved.empty() || last == "..") return joinPath(resolved, "..");
    if (slash == std::string::npos) return {};
    return slash == 0 ? "/" : resolved.substr(0, slash);
}

}  // namespace

Error resolveOutputPath(const std::string& path, std::string& resolved) {
    std::deque<std::string> parts;
    pushParts(path, parts);
    std::string current = !path.empty() && path[0] == '/' ? "/" : "";
    bool followed = false;
    for (int links = 0; !parts.empty();) {
        const std::string part = std::move(parts.front());
        parts.pop_front();
        if (part == ".") continue;
        if (part == "..") {
            current = parentOf(current);
            continue;
        }
        const std::string candidate = joinPath(current, part);
        struct stat status {};
        if (::lstat(candidate.c_str(), &status) != 0) {
            if (errno != ENOENT) return lastSystemError(candidate);
            // Nothing further can be a link: the open reports what is missing.
            current = candidate;
            for (const std::string& rest : parts) current = joinPath(current, rest);
            break;
        }
        if (!S_ISLNK(status.st_mode)) {
            current = candidate;
            continue;
        }
        if (++links > 40) return systemError(ELOOP, path);
        if (!mayFollow(current, status)) return refused(Refusal::foreignLink, candidate);
        std::string text;
        if (Error error = readLink(candidate, status, text)) return error;
        if (!text.empty() && text[0] == '/') current = "/";
        pushParts(text, parts);
        followed = true;
    }
    // Without a link on the way the name stays as the user wrote it.
    resolved = followed ? current : path;
    return {};
}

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

std::string lastPart(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool sameDirectory(const std::string& one, const std::string& other) {
    struct stat first {};
    struct stat second {};
    return ::stat(directoryOf(one).empty() ? "." : directoryOf(one).c_str(), &first) == 0 &&
           ::stat(directoryOf(other).empty() ? "." : directoryOf(other).c_str(), &second) == 0 &&
           identityOf(first) == identityOf(second);
}

// The input that `target` names by its name: whatever file is there now,
// the tosser reads it by that name on its next run.
const RunInput* inputNamedBy(const std::string& target, std::span<const RunInput> inputs) {
    for (const RunInput& input : inputs) {
        if (input.path.empty()) continue;
        const std::string name = lastPart(target);
        const std::string inputName = lastPart(input.path);
        const bool sameName = input.anyCase ? equalsIgnoringAsciiCase(name, inputName) : name == inputName;
        if (sameName && sameDirectory(target, input.path)) return &input;
    }
    return nullptr;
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

Error judgeReplacement(const std::string& target, std::span<const RunInput> inputs) {
    if (const RunInput* input = inputNamedBy(target, inputs)) return refused(Refusal::inputFile, input->name);
    struct stat status {};
    if (::lstat(target.c_str(), &status) != 0) return {};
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
    if (Error error = resolveOutputPath(path, target.path)) return error;
    if (const RunInput* input = inputNamedBy(target.path, inputs)) return refused(Refusal::inputFile, input->name);
    struct stat status {};
    if (::lstat(target.path.c_str(), &status) == 0) return judgeExisting(target.path, status, inputs);
    return errno == ENOENT ? Error{} : lastSystemError(target.path);
}

}  // namespace arecon
