// Paths of the Windows build: the program's UTF-8 names become wide
// std::filesystem paths and back here, never through the C library's
// narrow conversions, which know only the ANSI code page.
#include "util/path.h"

#include "util/windows_text.h"

#include <windows.h>

#include <filesystem>
#include <string>

namespace arecon {

namespace fs = std::filesystem;

namespace {

fs::path pathOf(const std::string& name) { return fs::path(wideName(name)); }
std::string nameOf(const fs::path& path) { return narrowName(path.native()); }

}  // namespace

std::string absolutePath(const std::string& path) {
    std::error_code failed;
    const fs::path absolute = fs::absolute(pathOf(path), failed);
    return failed ? path : nameOf(absolute.lexically_normal());
}

std::string directoryOf(const std::string& path) {
    const fs::path p = pathOf(path);
    return p.has_filename() ? nameOf(p.parent_path()) : path;
}

std::string fileNameOf(const std::string& path) { return path.substr(path.find_last_of("/\\") + 1); }

std::string joinPath(const std::string& directory, const std::string& name) {
    if (directory.empty()) return name;
    return nameOf(pathOf(directory) / pathOf(name));
}

bool entryExists(const std::string& path) {
    return ::GetFileAttributesW(wideName(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The file system finds a name in any case by itself.
std::string findFileAnyCase(const std::string& path) { return path; }

// Names that differ only in case are one name there.
std::vector<std::string> otherNamesAnyCase(const std::string&) { return {}; }

std::string executableDirectory() {
    // Long paths are allowed by the system; the buffer grows until the
    // whole name fits.
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0) return {};
        if (n < buffer.size()) {
            buffer.resize(n);
            return directoryOf(narrowName(buffer));
        }
        if (buffer.size() >= 32768) return {};
        buffer.resize(buffer.size() * 2);
    }
}

}  // namespace arecon
