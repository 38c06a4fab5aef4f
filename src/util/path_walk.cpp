#include "util/path_walk.h"

#include "util/path.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string_view>
#include <vector>

namespace arecon {

namespace {

// As many as the kernel follows in one lookup, so that a path the system
// itself resolves is not refused here.
constexpr int mostLinks = 40;
// The process file system's magic number (linux/magic.h).
constexpr long procFileSystem = 0x9fa0;

// The parts of `text`; empty parts (doubled slashes) dropped.
std::vector<std::string> partsOf(std::string_view text) {
    std::vector<std::string> parts;
    while (!text.empty()) {
        const std::size_t slash = std::min(text.find('/'), text.size());
        if (slash > 0)
            parts.emplace_back(text.substr(0, slash));
        text.remove_prefix(std::min(slash + 1, text.size()));
    }
    return parts;
}

// ".." after `walked`, as messages name it: the path holds no link, so its
// parent is the path without its last part.
std::string parentOf(const std::string& walked) {
    if (walked == "/")
        return walked;
    const std::size_t slash = walked.rfind('/');
    const std::string last = slash == std::string::npos ? walked : walked.substr(slash + 1);
    if (walked.empty() || last == "..")
        return joinPath(walked, "..");
    if (slash == std::string::npos)
        return {};
    return slash == 0 ? "/" : walked.substr(0, slash);
}

UniqueFd openStart(bool absolute) {
    return UniqueFd(::open(absolute ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
}

// The text of the link held by `link` (opened as the link itself): the
// very link that was judged, whatever has taken its name since.
Error readLink(int link, const struct stat& status, const std::string& path, std::string& text) {
    std::vector<char> buffer(static_cast<std::size_t>(status.st_size > 0 ? status.st_size : 255) + 1);
    for (;;) {
        const ssize_t length = ::readlinkat(link, "", buffer.data(), buffer.size());
        if (length < 0)
            return lastSystemError(path);
        if (static_cast<std::size_t>(length) < buffer.size()) {
            text.assign(buffer.data(), static_cast<std::size_t>(length));
            return text.empty() ? systemError(ENOENT, path) : Error{};
        }
        buffer.resize(buffer.size() * 2);
    }
}

// The links of /proc/PID/fd and their kind lead to open files, pipes and
// sockets among them, that no path names: only the kernel can follow them,
// and only from where it made them.
bool inProcessFileSystem(int directory) {
    struct statfs system {};
    return ::fstatfs(directory, &system) == 0 && system.f_type == procFileSystem;
}

struct Walk {
    const LinkJudge& judge;
    const std::string& given;  // the whole path, for the errors of its form
    int links = 0;
    bool followed = false;
};

Error walkText(Walk& walk, UniqueFd directory, std::string current, std::string_view text, bool wantDirectory,
               WalkedPath& out);

// Where the link held by `entry`, found at `part` in `directory`, leads:
// judged, then the place reached. With `wantDirectory`, a directory.
Error followLink(Walk& walk, const UniqueFd& directory, const std::string& current, const std::string& part,
                 const UniqueFd& entry, const struct stat& status, bool wantDirectory, WalkedPath& led) {
    const std::string candidate = joinPath(current, part);
    if (++walk.links > mostLinks)
        return systemError(ELOOP, walk.given);
    walk.followed = true;
    if (inProcessFileSystem(directory.get())) {
        led.entry.reset(::openat(directory.get(), part.c_str(), O_PATH | O_CLOEXEC));
        if (!led.entry)
            return lastSystemError(candidate);
        led.path = candidate;
        led.openFileLink = true;
    } else {
        std::string text;
        if (Error error = readLink(entry.get(), status, candidate, text))
            return error;
        UniqueFd from(::fcntl(directory.get(), F_DUPFD_CLOEXEC, 0));
        if (!from)
            return lastSystemError(current);
        if (Error error = walkText(walk, std::move(from), current, text, wantDirectory, led))
            return error;
    }
    struct stat held {};
    struct stat leadsTo {};
    if (::fstat(directory.get(), &held) != 0)
        return lastSystemError(current);
    const int reached = led.entry ? led.entry.get() : led.directory.get();
    if (::fstat(reached, &leadsTo) != 0)
        return lastSystemError(led.path);
    if (S_ISDIR(leadsTo.st_mode))
        led.openFileLink = false;
    if (!walk.judge)
        return {};
    return walk.judge({held, status, leadsTo, !led.entry, candidate});
}

// Walks `text` from `directory` (whose path messages give as `current`).
// Its end is a file's place, perhaps empty, in `out` (directory, name,
// entry); with `wantDirectory`, the directory it names in `out.entry`.
Error walkText(Walk& walk, UniqueFd directory, std::string current, std::string_view text, bool wantDirectory,
               WalkedPath& out) {
    const std::vector<std::string> parts = partsOf(text);
    if (!wantDirectory && (parts.empty() || text.back() == '/'))
        return systemError(EISDIR, walk.given);
    if (text.starts_with('/')) {
        directory = openStart(true);
        if (!directory)
            return lastSystemError(std::string(text));
        current = "/";
    }
    if (parts.empty()) {
        out.entry = std::move(directory);
        out.path = current;
        return {};
    }
    for (std::size_t at = 0; at < parts.size(); ++at) {
        const std::string& part = parts[at];
        const bool last = at + 1 == parts.size();
        if (part == "." || part == "..") {
            if (last && !wantDirectory)
                return systemError(EISDIR, walk.given);
            if (part == "..") {
                // ".." is never a link: it is the held directory's parent.
                directory.reset(::openat(directory.get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
                if (!directory)
                    return lastSystemError(current);
                current = parentOf(current);
            }
            if (last) {
                out.entry = std::move(directory);
                out.path = current;
                return {};
            }
            continue;
        }
        const std::string candidate = joinPath(current, part);
        // Opened as it is, a link as the link: nothing is followed here.
        UniqueFd entry(::openat(directory.get(), part.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        if (!entry) {
            if (errno == ENOENT && last && !wantDirectory) {
                out.path = candidate;
                out.directory = std::move(directory);
                out.name = part;
                return {};
            }
            return lastSystemError(candidate);
        }
        struct stat status {};
        if (::fstat(entry.get(), &status) != 0)
            return lastSystemError(candidate);
        const bool directoryWanted = wantDirectory || !last;
        if (S_ISLNK(status.st_mode)) {
            WalkedPath led;
            if (Error error = followLink(walk, directory, current, part, entry, status, directoryWanted, led))
                return error;
            if (!directoryWanted) {
                out = std::move(led);
                return {};
            }
            if (!led.entry)
                return systemError(ENOENT, candidate);
            struct stat reached {};
            if (::fstat(led.entry.get(), &reached) != 0)
                return lastSystemError(led.path);
            if (!S_ISDIR(reached.st_mode))
                return systemError(ENOTDIR, candidate);
            directory = std::move(led.entry);
            current = led.path;
        } else if (!directoryWanted) {
            out.path = candidate;
            out.directory = std::move(directory);
            out.name = part;
            out.entry = std::move(entry);
            return {};
        } else {
            if (!S_ISDIR(status.st_mode))
                return systemError(ENOTDIR, candidate);
            directory = std::move(entry);
            current = candidate;
        }
        if (last) {
            out.entry = std::move(directory);
            out.path = current;
            return {};
        }
    }
    return {};
}

}  // namespace

Error judgeLinkByOwner(const LinkMet& met) {
    const uid_t user = ::geteuid();
    const uid_t owner = met.link.st_uid;
    const bool shared = (met.directory.st_mode & S_ISVTX) != 0 && (met.directory.st_mode & S_IWOTH) != 0;
    if (shared && owner != user && owner != met.directory.st_uid)
        return refused(Refusal::foreignLink, met.path);
    // Root's links are followed as the system's own: root may lead any run
    // anywhere, and /dev/stdout is one of them.
    if (owner == user || owner == 0 || owner == met.leadsTo.st_uid)
        return {};
    return refused(Refusal::linkOwnerMismatch, met.path);
}

Result<struct stat> statusAt(const WalkedPath& file) {
    struct stat status {};
    if (::fstatat(file.directory.get(), file.name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
        return lastSystemError(file.path);
    return status;
}

Result<WalkedPath> walkPath(const std::string& path, const LinkJudge& judge) {
    if (path.empty())
        return systemError(ENOENT, path);
    // The system takes no longer path, though the walk could.
    if (path.size() >= PATH_MAX)
        return systemError(ENAMETOOLONG, path);
    UniqueFd start = openStart(path[0] == '/');
    if (!start)
        return lastSystemError(path);
    Walk walk{judge, path};
    WalkedPath reached;
    if (Error error = walkText(walk, std::move(start), path[0] == '/' ? "/" : "", path, false, reached))
        return error;
    // Without a link on the way the name stays as the user wrote it, and
    // so does a stream's, which has no other.
    if (!walk.followed || reached.openFileLink)
        reached.path = path;
    return reached;
}

}  // namespace arecon
