// A live run holds its temporary open without letting others delete it,
// so a temporary that can be deleted belongs to a run that is gone; the
// next run removes it. The run's own handle may delete it (on an
// interruption, the system deletes it as the process ends).
#include "util/console_control_windows.h"
#include "util/interrupt_cleanup.h"
#include "util/path.h"
#include "util/system_path_windows.h"
#include "util/temporary_file.h"
#include "util/windows_api.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <random>
#include <string_view>
#include <vector>

namespace arecon {

namespace {

constexpr std::wstring_view temporaryEnd = L".tmp";
constexpr std::size_t temporaryHexDigits = 16;
constexpr int attempts = 100;

// ".NAME." followed by the hexadecimal digits and ".tmp": the part before
// the digits, cut to stay under the file system's name limit.
std::wstring temporaryPrefix(const std::string& target) {
    return L"." + wideName(fileNameOf(target)).substr(0, 200) + L".";
}

// The folder the temporary goes to, absolute and in the form the target
// was given in (\\?\, UNC), so that its name is joined as the target's is.
std::string folderOf(const std::string& target) {
    const std::string folder = directoryOf(absolutePath(target));
    return folder.empty() ? std::string(".") : folder;
}

// Names are compared as the file system compares them, ignoring case: the
// target may have been named MSGAREA.CTL by one run and msgarea.ctl by the next.
bool isTemporaryOf(std::wstring_view name, std::wstring_view prefix) {
    if (name.size() != prefix.size() + temporaryHexDigits + temporaryEnd.size())
        return false;
    if (::CompareStringOrdinal(name.data(), static_cast<int>(prefix.size()), prefix.data(),
                               static_cast<int>(prefix.size()), TRUE) != CSTR_EQUAL)
        return false;
    if (!name.ends_with(temporaryEnd))
        return false;
    const std::wstring_view digits = name.substr(prefix.size(), temporaryHexDigits);
    return std::all_of(digits.begin(), digits.end(),
                       [](wchar_t c) { return (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f'); });
}

std::string temporaryName(const std::string& target) {
    static std::mt19937_64 generator{std::random_device{}() ^ static_cast<std::uint64_t>(::GetCurrentProcessId())};
    wchar_t digits[temporaryHexDigits + 1];
    std::swprintf(digits, std::size(digits), L"%016llx", static_cast<unsigned long long>(generator()));
    return joinPath(folderOf(target), narrowName(temporaryPrefix(target) + digits + std::wstring(temporaryEnd)));
}

bool markForDeletion(HANDLE handle) {
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = TRUE;
    return ::SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof disposition) != 0;
}

// Creates a new name exclusively and registers it, name and handle. Others
// may read it; no one else may delete it. EEXIST: the name was taken.
Error createRegistered(const std::string& name, UniqueFd& fd) {
    if (!registerPendingRemoval(name))
        return systemError(ENAMETOOLONG, name);
    const std::wstring temporary = systemPath(name);
    const HANDLE handle = ::CreateFileW(temporary.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        Error error = lastWindowsError(name);
        clearPendingRemoval();
        return error;
    }
    fd.reset(::_open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY));
    if (!fd) {
        ::CloseHandle(handle);
        ::DeleteFileW(temporary.c_str());
        clearPendingRemoval();
        return systemError(EMFILE, name);
    }
    registerPendingRemovalHandle(handle);
    return {};
}

}  // namespace

Result<Temporary> createTemporaryBeside(const WalkedPath& target, unsigned) {
    // An interruption between creating the temporary and registering it
    // would leave it behind: it waits until the registration is done.
    const ControlEventsDeferred deferred;
    for (int attempt = 0;; ++attempt) {
        const std::string temporary = temporaryName(target.path);
        Temporary made;
        Error error = createRegistered(temporary, made.fd);
        if (!error) {
            made.path = temporary;
            return made;
        }
        if (!error.is(EEXIST) || attempt >= attempts)
            return error;
    }
}

void removeTemporary(const WalkedPath&, const std::string& path, UniqueFd& fd) {
    // Deleted through the run's own handle: no other run may delete it
    // while it is open, and none can take its name in between.
    const bool marked = fd && markForDeletion(reinterpret_cast<HANDLE>(::_get_osfhandle(fd.get())));
    fd.reset();
    if (!marked)
        ::DeleteFileW(systemPath(path).c_str());
    clearPendingRemoval();
}

std::size_t removeStaleTemporaries(const WalkedPath& target) {
    const std::wstring prefix = temporaryPrefix(target.path);
    const std::string folder = folderOf(target.path);
    WIN32_FIND_DATAW found{};
    const HANDLE search = ::FindFirstFileW(systemPath(joinPath(folder, narrowName(prefix) + "*")).c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return 0;
    std::vector<std::wstring> names;
    do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && isTemporaryOf(found.cFileName, prefix))
            names.emplace_back(found.cFileName);
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
    std::size_t removed = 0;
    // A live run's temporary refuses the deletion (a sharing violation).
    for (const std::wstring& name : names)
        if (::DeleteFileW(systemPath(joinPath(folder, narrowName(name))).c_str()))
            ++removed;
    return removed;
}

}  // namespace arecon
