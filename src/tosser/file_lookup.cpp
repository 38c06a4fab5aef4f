/*
 * Finds a file whose name may differ in case from the one asked for. The exact path wins;
 * otherwise the directory is scanned, and the path comes back unchanged when nothing matches. Only
 * the last component is matched loosely.
 */
#include "tosser/file_lookup.h"

#include <dirent.h>
#include <sys/stat.h>

#include <memory>

namespace arecon {

namespace {

bool equalIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Only ASCII letters fold, whatever the locale; other bytes must be equal.
        auto fold = [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; };
        if (fold(a[i]) != fold(b[i])) return false;
    }
    return true;
}

struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

}  // namespace

std::string findFileAnyCase(const std::string& path) {
    struct stat info {};
    // lstat does not follow links, so a dangling link counts as found.
    if (::lstat(path.c_str(), &info) == 0) return path;

    const auto slash = path.rfind('/');
    const std::string directory = slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
    const std::string_view name = slash == std::string::npos ? std::string_view(path)
                                                             : std::string_view(path).substr(slash + 1);
    if (name.empty()) return path;

    const std::unique_ptr<DIR, DirCloser> dir(::opendir(directory.c_str()));
    if (!dir) return path;
    while (const dirent* entry = ::readdir(dir.get())) {
        if (equalIgnoringAsciiCase(entry->d_name, name)) {
            // A bare name gets no "./" in front, although "." was searched.
            const std::string_view prefix =
                slash == std::string::npos ? std::string_view{} : std::string_view(path).substr(0, slash + 1);
            return std::string(prefix) + entry->d_name;
        }
    }
    return path;
}

}  // namespace arecon
