// Paths of the Windows build: the program's UTF-8 names are taken apart
// here by the rules of Windows, with the roots it knows (a drive letter,
// \\server\share\, \\?\ and \\.\) kept as they were written, and made
// absolute by the system itself (GetFullPathNameW). The C++ library's own
// path functions of this toolchain take \\?\C:\ and \\server\share\ for
// relative paths and put the working drive before them.
#include "util/path.h"
#include "util/system_path_windows.h"
#include "util/windows_api.h"

#include <windows.h>

#include <algorithm>
#include <string>

namespace arecon {

namespace {

bool isSeparator(char c) {
    return c == '\\' || c == '/';
}

bool isDriveAt(std::string_view path, std::size_t at) {
    if (path.size() < at + 2 || path[at + 1] != ':')
        return false;
    const char letter = path[at];
    return (letter >= 'A' && letter <= 'Z') || (letter >= 'a' && letter <= 'z');
}

// Where the part that starts at `from` ends: at the next separator or the end.
std::size_t partEnd(std::string_view path, std::size_t from) {
    while (from < path.size() && !isSeparator(path[from]))
        ++from;
    return from;
}

std::size_t pastSeparator(std::string_view path, std::size_t at) {
    return at < path.size() && isSeparator(path[at]) ? at + 1 : at;
}

// "server\share\" from `at` on.
std::size_t serverAndShareEnd(std::string_view path, std::size_t at) {
    return pastSeparator(path, partEnd(path, pastSeparator(path, partEnd(path, at))));
}

bool startsWithIgnoringCase(std::string_view text, std::string_view start) {
    return text.size() >= start.size() && std::equal(start.begin(), start.end(), text.begin(), [](char a, char b) {
               const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
               return lower(a) == lower(b);
           });
}

// The prefix of the namespaces that are passed to the file system as they are.
bool inSystemNamespace(std::wstring_view path) {
    return path.starts_with(L"\\\\?\\") || path.starts_with(L"\\\\.\\");
}

// Inside \\?\ and \\.\ nothing translates '/'; a path joined with one
// would name another file.
void separatorsAsBackslashes(std::wstring& path) {
    std::replace(path.begin() + 4, path.end(), L'/', L'\\');
}

std::wstring fullPathOf(const std::wstring& path) {
    const DWORD size = ::GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (size == 0)
        return {};
    std::wstring full(size, L'\0');
    const DWORD length = ::GetFullPathNameW(path.c_str(), size, full.data(), nullptr);
    if (length == 0 || length >= size)
        return {};
    full.resize(length);
    return full;
}

// The plain form's limit: MAX_PATH, less the room the system keeps for a
// file name of 8.3 characters inside a folder of that length.
constexpr std::size_t longestPlainPath = MAX_PATH - 12;

}  // namespace

std::size_t rootLength(std::string_view path) {
    if (path.starts_with("\\\\?\\") || path.starts_with("\\\\.\\")) {
        constexpr std::size_t prefix = 4;
        if (startsWithIgnoringCase(path.substr(prefix), "UNC\\"))
            return serverAndShareEnd(path, prefix + 4);
        if (isDriveAt(path, prefix))
            return pastSeparator(path, prefix + 2);
        return pastSeparator(path, partEnd(path, prefix));
    }
    if (path.size() >= 2 && isSeparator(path[0]) && isSeparator(path[1]))
        return serverAndShareEnd(path, 2);
    if (isDriveAt(path, 0))
        return pastSeparator(path, 2);
    return !path.empty() && isSeparator(path[0]) ? 1 : 0;
}

bool holdsStreamColon(std::string_view path) {
    return path.find(':', rootLength(path)) != std::string_view::npos;
}

std::wstring systemPath(const std::string& path) {
    std::wstring wide = wideName(path);
    if (inSystemNamespace(wide)) {
        separatorsAsBackslashes(wide);
        return wide;
    }
    if (wide.empty())
        return wide;
    const std::wstring full = fullPathOf(wide);
    if (full.size() < longestPlainPath)
        return wide;
    if (full.starts_with(L"\\\\"))
        return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

DeviceName deviceNameOf(const std::string& path) {
    if (path.starts_with("\\\\.\\")) {
        const std::wstring rest = wideName(path.substr(4));
        return ::CompareStringOrdinal(rest.c_str(), -1, L"NUL", -1, TRUE) == CSTR_EQUAL ? DeviceName::nul
                                                                                        : DeviceName::other;
    }
    std::string base = fileNameOf(path);
    base = base.substr(0, base.find('.'));
    // A colon after the name is the device's too ("COM1:").
    if (!base.empty() && base.back() == ':')
        base.pop_back();
    while (!base.empty() && base.back() == ' ')
        base.pop_back();
    for (char& c : base)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    if (base == "NUL")
        return DeviceName::nul;
    for (const char* device : {"CON", "PRN", "AUX", "CONIN$", "CONOUT$"})
        if (base == device)
            return DeviceName::other;
    if (base.size() == 4 && (base.starts_with("COM") || base.starts_with("LPT")) && base[3] >= '0' && base[3] <= '9')
        return DeviceName::other;
    return DeviceName::none;
}

std::string absolutePath(const std::string& path) {
    if (path.empty())
        return path;
    std::wstring full = fullPathOf(wideName(path));
    if (full.empty())
        return path;
    if (inSystemNamespace(full))
        separatorsAsBackslashes(full);
    return narrowName(full);
}

std::string directoryOf(const std::string& path) {
    const std::size_t root = rootLength(path);
    if (path.size() > root && isSeparator(path.back()))
        return path;
    const std::size_t last = path.find_last_of("/\\");
    if (last == std::string::npos || last < root)
        return path.substr(0, root);
    return path.substr(0, last);
}

std::string fileNameOf(const std::string& path) {
    const std::size_t root = rootLength(path);
    const std::size_t last = path.find_last_of("/\\");
    return path.substr(last == std::string::npos || last < root ? root : last + 1);
}

std::string joinPath(const std::string& directory, const std::string& name) {
    if (directory.empty())
        return name;
    std::string joined = directory;
    // "C:" and a name is the name in that drive's working folder.
    const bool bareDrive = joined.size() == 2 && isDriveAt(joined, 0);
    if (!isSeparator(joined.back()) && !bareDrive)
        joined += '\\';
    joined += name;
    if (joined.starts_with("\\\\?\\") || joined.starts_with("\\\\.\\"))
        std::replace(joined.begin() + 4, joined.end(), '/', '\\');
    return joined;
}

bool entryExists(const std::string& path) {
    return ::GetFileAttributesW(systemPath(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The file system finds a name in any case by itself; the name is told as
// the folder holds it (IMAIL.AR, when asked for imail.ar).
std::string findFileAnyCase(const std::string& path) {
    const std::string name = fileNameOf(path);
    if (name.empty() || name.find_first_of("*?") != std::string::npos)
        return path;
    WIN32_FIND_DATAW found{};
    const HANDLE search = ::FindFirstFileW(systemPath(path).c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return path;
    ::FindClose(search);
    const std::wstring asked = wideName(name);
    // A short name (IMAIL~1.CF) finds the long one: the path stays as asked.
    if (::CompareStringOrdinal(found.cFileName, -1, asked.c_str(), static_cast<int>(asked.size()), TRUE) != CSTR_EQUAL)
        return path;
    return path.substr(0, path.size() - name.size()) + narrowName(found.cFileName);
}

// Names that differ only in case are one name there.
std::vector<std::string> otherNamesAnyCase(const std::string&) {
    return {};
}

std::string executableDirectory() {
    // Long paths are allowed by the system; the buffer grows until the
    // whole name fits.
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0)
            return {};
        if (n < buffer.size()) {
            buffer.resize(n);
            return directoryOf(narrowName(buffer));
        }
        if (buffer.size() >= 32768)
            return {};
        buffer.resize(buffer.size() * 2);
    }
}

}  // namespace arecon
