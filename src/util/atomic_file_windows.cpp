// The Windows build's replacement of a file as a whole: the temporary is
// created beside the target (so the move stays on one volume), flushed to
// the disk and renamed over the target through its own handle.
//
// A live run holds its temporary open without letting others delete it,
// so a temporary that can be deleted belongs to a run that is gone; the
// next run removes it. The run's own handle may delete it (on an
// interruption, the system deletes it as the process ends).
#include "util/atomic_file.h"

#include "util/console_control_windows.h"
#include "util/file_error.h"
#include "util/file_identity_windows.h"
#include "util/interrupt_cleanup.h"
#include "util/io.h"
#include "util/windows_error.h"
#include "util/windows_text.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cwctype>
#include <filesystem>
#include <random>
#include <vector>

namespace arecon {

namespace {

namespace fs = std::filesystem;

constexpr std::wstring_view temporaryEnd = L".tmp";
constexpr std::size_t temporaryHexDigits = 16;

fs::path widePath(const std::string& name) { return fs::path(wideName(name)); }

// ".NAME." followed by the hexadecimal digits and ".tmp": the part before
// the digits, cut to stay under the file system's name limit.
std::wstring temporaryPrefix(const fs::path& target) {
    return L"." + target.filename().native().substr(0, 200) + L".";
}

// Names are compared as the file system compares them, ignoring case: the
// target may have been named MSGAREA.CTL by one run and msgarea.ctl by the next.
bool isTemporaryOf(std::wstring_view name, std::wstring_view prefix) {
    if (name.size() != prefix.size() + temporaryHexDigits + temporaryEnd.size()) return false;
    if (::CompareStringOrdinal(name.data(), static_cast<int>(prefix.size()), prefix.data(),
                               static_cast<int>(prefix.size()), TRUE) != CSTR_EQUAL)
        return false;
    if (!name.ends_with(temporaryEnd)) return false;
    const std::wstring_view digits = name.substr(prefix.size(), temporaryHexDigits);
    return std::all_of(digits.begin(), digits.end(),
                       [](wchar_t c) { return (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f'); });
}

fs::path temporaryName(const fs::path& target) {
    static std::mt19937_64 generator{std::random_device{}() ^ static_cast<std::uint64_t>(::GetCurrentProcessId())};
    wchar_t digits[temporaryHexDigits + 1];
    std::swprintf(digits, std::size(digits), L"%016llx", static_cast<unsigned long long>(generator()));
    return target.parent_path() / (temporaryPrefix(target) + digits + std::wstring(temporaryEnd));
}

// CON, AUX, COM1 and their kind are devices in every folder, whatever the
// extension: "C:\out\con.ctl" is the console. NUL is named by users who
// want no output file at all; every other device is refused unopened, as
// opening a serial port or a printer could wait or do harm.
enum class DeviceName { none, nul, other };

DeviceName deviceNameOf(const fs::path& path) {
    if (path.native().starts_with(L"\\\\.\\")) {
        const std::wstring rest = path.native().substr(4);
        return ::CompareStringOrdinal(rest.c_str(), -1, L"NUL", -1, TRUE) == CSTR_EQUAL ? DeviceName::nul
                                                                                          : DeviceName::other;
    }
    std::wstring base = path.filename().native();
    base = base.substr(0, base.find(L'.'));
    while (!base.empty() && (base.back() == L' ')) base.pop_back();
    for (wchar_t& c : base) c = static_cast<wchar_t>(std::towupper(c));
    if (base == L"NUL") return DeviceName::nul;
    for (const wchar_t* device : {L"CON", L"PRN", L"AUX", L"CONIN$", L"CONOUT$"})
        if (base == device) return DeviceName::other;
    if (base.size() == 4 && (base.starts_with(L"COM") || base.starts_with(L"LPT")) && base[3] >= L'0' &&
        base[3] <= L'9')
        return DeviceName::other;
    return DeviceName::none;
}

// A handle made a descriptor of the C library, which then owns it.
int descriptorOf(HANDLE handle) {
    const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
    if (fd < 0) ::CloseHandle(handle);
    return fd;
}

HANDLE handleOf(int fd) { return reinterpret_cast<HANDLE>(::_get_osfhandle(fd)); }

bool markForDeletion(HANDLE handle) {
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = TRUE;
    return ::SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof disposition) != 0;
}

bool hasAttribute(const std::wstring& name, DWORD attribute) {
    const DWORD attributes = ::GetFileAttributesW(name.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & attribute) != 0;
}

// Renames the open file over `target`. A file system that cannot rename
// through a handle answers that it does not know the request.
DWORD renameByHandle(HANDLE handle, const std::wstring& target) {
    const std::size_t nameBytes = target.size() * sizeof(wchar_t);
    std::vector<std::byte> buffer(sizeof(FILE_RENAME_INFO) + nameBytes);
    auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    rename->ReplaceIfExists = TRUE;
    rename->RootDirectory = nullptr;
    rename->FileNameLength = static_cast<DWORD>(nameBytes);
    std::memcpy(rename->FileName, target.data(), nameBytes);
    if (::SetFileInformationByHandle(handle, FileRenameInfo, rename, static_cast<DWORD>(buffer.size())))
        return ERROR_SUCCESS;
    return ::GetLastError();
}

}  // namespace

std::size_t removeStaleTemporaries(const std::string& target) {
    const fs::path path = widePath(target);
    const std::wstring prefix = temporaryPrefix(path);
    const fs::path directory = path.has_parent_path() ? path.parent_path() : fs::path(L".");
    WIN32_FIND_DATAW found{};
    const HANDLE search = ::FindFirstFileW((directory / (prefix + L"*")).c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return 0;
    std::vector<std::wstring> names;
    do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && isTemporaryOf(found.cFileName, prefix))
            names.emplace_back(found.cFileName);
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
    std::size_t removed = 0;
    // A live run's temporary refuses the deletion (a sharing violation).
    for (const std::wstring& name : names)
        if (::DeleteFileW((directory / name).c_str())) ++removed;
    return removed;
}

AtomicFile::~AtomicFile() { discard(); }

void AtomicFile::discard() {
    if (!temporaryPath_.empty()) {
        // Deleted through the run's own handle: no other run may delete it
        // while it is open, and none can take its name in between.
        const bool marked = fd_ && markForDeletion(handleOf(fd_.get()));
        fd_.reset();
        if (!marked) ::DeleteFileW(wideName(temporaryPath_).c_str());
        clearPendingRemoval();
    }
    fd_.reset();
    temporaryPath_.clear();
}

int AtomicFile::open(const std::string& path, std::span<const FileIdentity> inputs) {
    discard();
    refusedInput_ = 0;
    if (path.empty()) return ENOENT;
    const fs::path target = widePath(path);

    switch (deviceNameOf(target)) {
    case DeviceName::other: return refusedNotRegularFile;
    case DeviceName::nul: {
        const HANDLE nul = ::CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (nul == INVALID_HANDLE_VALUE) return lastErrorAsErrno();
        const int fd = descriptorOf(nul);
        if (fd < 0) return EMFILE;
        fd_.reset(fd);
        targetPath_ = path;
        return 0;
    }
    case DeviceName::none: break;
    }

    // Opening the target as the replacement will need it, without changing
    // it, tells whether it exists, whether it is a file at all, whether the
    // user made it read-only, and whether another program holds it open
    // in a way that keeps the rename out.
    const HANDLE probe = ::CreateFileW(target.c_str(), GENERIC_WRITE | DELETE,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (probe == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        if (hasAttribute(target.native(), FILE_ATTRIBUTE_DIRECTORY)) return EISDIR;
        if (hasAttribute(target.native(), FILE_ATTRIBUTE_READONLY)) return refusedReadOnly;
        if (error != ERROR_FILE_NOT_FOUND) return errnoFromWindowsError(error);
    } else {
        const bool disk = ::GetFileType(probe) == FILE_TYPE_DISK;
        const FileIdentity identity = disk ? identityOfHandle(probe) : FileIdentity{};
        ::CloseHandle(probe);
        // A pipe or a device under a name of its own is no file to replace.
        if (!disk) return refusedNotRegularFile;
        const auto input = std::find(inputs.begin(), inputs.end(), identity);
        if (identity != FileIdentity{} && input != inputs.end()) {
            refusedInput_ = static_cast<std::size_t>(input - inputs.begin());
            return refusedInputFile;
        }
        // The open alone does not tell it where the file system grants
        // everything to an administrator (or to root under Wine).
        if (hasAttribute(target.native(), FILE_ATTRIBUTE_READONLY)) return refusedReadOnly;
    }

    // Temporaries of runs that were killed would otherwise pile up until
    // the disk is full.
    removeStaleTemporaries(path);

    fs::path temporary;
    {
        // An interruption between creating the temporary and registering
        // it would leave it behind: it waits until the registration is done.
        const ControlEventsDeferred deferred;
        for (int attempt = 0; !fd_; ++attempt) {
            temporary = temporaryName(target);
            if (!registerPendingRemoval(narrowName(temporary.native()))) return ENAMETOOLONG;
            // Others may read it; no one else may delete it.
            const HANDLE handle = ::CreateFileW(temporary.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_READ, nullptr,
                                                CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
            if (handle == INVALID_HANDLE_VALUE) {
                const DWORD error = ::GetLastError();
                clearPendingRemoval();
                if (error != ERROR_FILE_EXISTS || attempt >= 100) return errnoFromWindowsError(error);
                continue;
            }
            const int fd = descriptorOf(handle);
            if (fd < 0) {
                ::DeleteFileW(temporary.c_str());
                clearPendingRemoval();
                return EMFILE;
            }
            registerPendingRemovalHandle(handle);
            fd_.reset(fd);
        }
    }
    temporaryPath_ = narrowName(temporary.native());
    targetPath_ = path;
    return 0;
}

int AtomicFile::write(std::string_view bytes) {
    if (!fd_) return EBADF;
    return writeAll(fd_.get(), bytes);
}

int AtomicFile::commit() {
    if (!fd_) return EBADF;
    if (temporaryPath_.empty()) return ::close(fd_.release()) == 0 ? 0 : errno;
    const HANDLE handle = handleOf(fd_.get());
    if (!::FlushFileBuffers(handle)) {
        const int error = lastErrorAsErrno();
        discard();
        return error;
    }
    std::error_code failed;
    const fs::path target = fs::absolute(widePath(targetPath_), failed);
    if (failed) {
        discard();
        return ENOENT;
    }
    // Renamed while still held, so that no other run can take it for a
    // dead run's in between; the rename itself is then flushed.
    DWORD error = renameByHandle(handle, target.native());
    if (error == ERROR_SUCCESS) {
        temporaryPath_.clear();
        clearPendingRemoval();
        static_cast<void>(::FlushFileBuffers(handle));
        fd_.reset();
        return 0;
    }
    if (error != ERROR_INVALID_PARAMETER && error != ERROR_NOT_SUPPORTED && error != ERROR_INVALID_FUNCTION) {
        discard();
        return errnoFromWindowsError(error);
    }
    if (::close(fd_.release()) != 0) {
        const int closeError = errno;
        discard();
        return closeError;
    }
    if (!::MoveFileExW(wideName(temporaryPath_).c_str(), target.c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        error = ::GetLastError();
        discard();
        return errnoFromWindowsError(error);
    }
    temporaryPath_.clear();
    clearPendingRemoval();
    return 0;
}

}  // namespace arecon
