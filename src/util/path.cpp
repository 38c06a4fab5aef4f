#include "util/path.h"

#include "util/ascii.h"

#include <dirent.h>
#include <sys/stat.h>

#include <filesystem>
#include <memory>

namespace arecon {

namespace fs = std::filesystem;

std::string directoryOf(const std::string& path) {
    const fs::path p(path);
    return p.has_filename() ? p.parent_path().string() : path;
}

std::string joinPath(const std::string& directory, const std::string& name) {
    if (directory.empty()) return name;
    return (fs::path(directory) / name).string();
}

namespace {

struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

}  // namespace

std::string findFileAnyCase(const std::string& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) == 0) return path;

    const fs::path p(path);
    const std::string name = p.filename().string();
    if (name.empty()) return path;
    const std::string directory = directoryOf(path);

    const std::unique_ptr<DIR, DirCloser> dir(::opendir(directory.empty() ? "." : directory.c_str()));
    if (!dir) return path;
    while (const dirent* entry = ::readdir(dir.get()))
        if (equalsIgnoringAsciiCase(entry->d_name, name)) return joinPath(directory, entry->d_name);
    return path;
}

}  // namespace arecon
