/*
 * Handles paths as text and looks up names in a directory without regard to ASCII case. The two
 * lookups cut the path just after its last slash, scan that directory and put the prefix back
 * unchanged before each name found. No state is kept between calls, and a failed system call shows
 * only as the unchanged path, false or an empty result.
 */
#include "util/path.h"

#include "util/ascii.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <vector>

namespace arecon {

std::string absolutePath(const std::string& path) {
    std::error_code failed;
    const std::filesystem::path absolute = std::filesystem::absolute(path, failed);
    // The folding is purely textual: "/a/link/../b" becomes "/a/b" even where the link leads to
    // another directory.
    return failed ? path : absolute.lexically_normal().string();
}

namespace fs = std::filesystem;

std::string directoryOf(const std::string& path) {
    const fs::path p(path);
    // A path ending in a slash has no filename and comes back whole, so "a/" gives "a/", not "a".
    return p.has_filename() ? p.parent_path().string() : path;
}

std::string fileNameOf(const std::string& path) {
    // Without a slash, npos + 1 wraps to 0 and the whole path is returned.
    return path.substr(path.rfind('/') + 1);
}

std::string joinPath(const std::string& directory, const std::string& name) {
    if (directory.empty())
        return name;
    // An absolute `name` replaces the directory: "a" and "/b" give "/b".
    return (fs::path(directory) / name).string();
}

namespace {

struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

}  // namespace

bool entryExists(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

std::string findFileAnyCase(const std::string& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) == 0)
        return path;

    // The directory part is kept as it was written, separators and all.
    const std::size_t slash = path.rfind('/');
    const std::string prefix = slash == std::string::npos ? std::string{} : path.substr(0, slash + 1);
    const std::string name = path.substr(prefix.size());
    if (name.empty())
        return path;

    const std::unique_ptr<DIR, DirCloser> dir(::opendir(prefix.empty() ? "." : prefix.c_str()));
    if (!dir)
        return path;
    // A null from readdir means the end or a read error; both count as no match.
    while (const dirent* entry = ::readdir(dir.get()))
        if (equalsIgnoringAsciiCase(entry->d_name, name))
            return prefix + entry->d_name;
    return path;
}

std::vector<std::string> otherNamesAnyCase(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const std::string prefix = slash == std::string::npos ? std::string{} : path.substr(0, slash + 1);
    const std::string name = path.substr(prefix.size());
    std::vector<std::string> others;
    if (name.empty())
        return others;
    const std::unique_ptr<DIR, DirCloser> dir(::opendir(prefix.empty() ? "." : prefix.c_str()));
    if (!dir)
        return others;
    while (const dirent* entry = ::readdir(dir.get()))
        if (entry->d_name != name && equalsIgnoringAsciiCase(entry->d_name, name))
            others.push_back(prefix + entry->d_name);
    return others;
}

std::string executableDirectory() {
    std::vector<char> buffer(4096);
    const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    if (n <= 0)
        return {};
    // readlink writes no terminator, so n alone bounds the string.
    return directoryOf(std::string(buffer.data(), static_cast<std::size_t>(n)));
}

}  // namespace arecon
