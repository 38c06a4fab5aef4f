#include "util/path_walk.h"

#include "util/path.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <deque>
#include <string_view>
#include <vector>

namespace arecon {

namespace {

constexpr int mostLinks = 40;

// The parts of `text`, put before those still to be walked; empty parts
// (doubled slashes) dropped.
void pushParts(std::string_view text, std::deque<std::string>& parts) {
    std::vector<std::string> read;
    while (!text.empty()) {
        const std::size_t slash = std::min(text.find('/'), text.size());
        if (slash > 0) read.emplace_back(text.substr(0, slash));
        text.remove_prefix(std::min(slash + 1, text.size()));
    }
    parts.insert(parts.begin(), read.begin(), read.end());
}

// ".." after `walked`, as messages name it: the path holds no link, so its
// parent is the path without its last part.
std::string parentOf(const std::string& walked) {
    if (walked == "/") return walked;
    const std::size_t slash = walked.rfind('/');
    const std::string last = slash == std::string::npos ? walked : walked.substr(slash + 1);
    if (walked.empty() || last == "..") return joinPath(walked, "..");
    if (slash == std::string::npos) return {};
    return slash == 0 ? "/" : walked.substr(0, slash);
}

UniqueFd openStart(bool absolute) { return UniqueFd(::open(absolute ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC)); }

// The text of the link held by `link` (opened as the link itself): the
// very link that was judged, whatever has taken its name since.
Error readLink(int link, const struct stat& status, const std::string& path, std::string& text) {
    std::vector<char> buffer(static_cast<std::size_t>(status.st_size > 0 ? status.st_size : 255) + 1);
    for (;;) {
        const ssize_t length = ::readlinkat(link, "", buffer.data(), buffer.size());
        if (length < 0) return lastSystemError(path);
        if (static_cast<std::size_t>(length) < buffer.size()) {
            text.assign(buffer.data(), static_cast<std::size_t>(length));
            return text.empty() ? systemError(ENOENT, path) : Error{};
        }
        buffer.resize(buffer.size() * 2);
    }
}

}  // namespace

bool statusAt(const WalkedPath& file, struct stat& status) {
    return ::fstatat(file.directory.get(), file.name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0;
}

Error walkPath(const std::string& path, const LinkJudge& judge, WalkedPath& walked) {
    walked = {};
    if (path.empty()) return systemError(ENOENT, path);
    std::deque<std::string> parts;
    pushParts(path, parts);
    if (parts.empty() || path.back() == '/') return systemError(EISDIR, path);
    const bool absolute = path[0] == '/';
    UniqueFd directory = openStart(absolute);
    if (!directory) return lastSystemError(path);
    std::string current = absolute ? "/" : "";
    bool followed = false;
    for (int links = 0;;) {
        const std::string part = std::move(parts.front());
        parts.pop_front();
        const bool last = parts.empty();
        if (part == "." || part == "..") {
            // A link's text may end so as well as the path.
            if (last) return systemError(EISDIR, path);
            if (part == "..") {
                // ".." is never a link: it is the held directory's parent.
                directory.reset(::openat(directory.get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
                if (!directory) return lastSystemError(current);
                current = parentOf(current);
            }
            continue;
        }
        const std::string candidate = joinPath(current, part);
        // Opened as it is, a link as the link: nothing is followed here.
        UniqueFd entry(::openat(directory.get(), part.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        struct stat status {};
        if (!entry) {
            if (errno == ENOENT && last) {
                walked.name = part;
                break;
            }
            return lastSystemError(candidate);
        }
        if (::fstat(entry.get(), &status) != 0) return lastSystemError(candidate);
        if (S_ISLNK(status.st_mode)) {
            if (++links > mostLinks) return systemError(ELOOP, path);
            struct stat held {};
            if (::fstat(directory.get(), &held) != 0) return lastSystemError(current);
            if (judge) {
                if (Error error = judge(held, status, candidate)) return error;
            }
            std::string text;
            if (Error error = readLink(entry.get(), status, candidate, text)) return error;
            if (text[0] == '/') {
                directory = openStart(true);
                if (!directory) return lastSystemError(text);
                current = "/";
            }
            pushParts(text, parts);
            if (parts.empty() || (last && text.back() == '/')) return systemError(EISDIR, path);
            followed = true;
            continue;
        }
        if (last) {
            walked.name = part;
            break;
        }
        if (!S_ISDIR(status.st_mode)) return systemError(ENOTDIR, candidate);
        directory = std::move(entry);
        current = candidate;
    }
    // Without a link on the way the name stays as the user wrote it.
    walked.path = followed ? joinPath(current, walked.name) : path;
    walked.directory = std::move(directory);
    return {};
}

}  // namespace arecon
