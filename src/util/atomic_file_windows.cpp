// The Windows build's replacement of a file as a whole: the temporary
// (util/temporary_file.h) is flushed to the disk and renamed over the
// target through its own handle.
#include "util/atomic_file.h"
#include "util/interrupt_cleanup.h"
#include "util/io.h"
#include "util/path.h"
#include "util/system_path_windows.h"
#include "util/temporary_file.h"
#include "util/windows_api.h"

#include <io.h>
#include <windows.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace arecon {

namespace {

HANDLE handleOf(int fd) {
    return reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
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

// A rename over a file that another program (or another run, comparing)
// holds open is refused as "access denied", as one that the permissions
// refuse is. Only the second refuses the open of the file for deletion,
// which asks the same permission and, sharing everything, meets no holder.
Error renameRefused(DWORD error, const std::wstring& target, const std::string& targetPath) {
    if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION)
        return systemError(EBUSY, targetPath);
    if (error != ERROR_ACCESS_DENIED)
        return windowsError(error, targetPath);
    const HANDLE probe = ::CreateFileW(target.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                       nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    const DWORD probeError = probe == INVALID_HANDLE_VALUE ? ::GetLastError() : ERROR_SUCCESS;
    if (probe != INVALID_HANDLE_VALUE)
        ::CloseHandle(probe);
    if (probeError == ERROR_SUCCESS || probeError == ERROR_SHARING_VIOLATION)
        return systemError(EBUSY, targetPath);
    return windowsError(error, targetPath);
}

// Flushes the temporary held by fd and renames it over the target, by its
// handle where the file system can, else by its name once it is closed.
// The target is named absolutely, in the form it was given (\?\, UNC).
Error moveIntoPlace(UniqueFd& fd, const std::string& temporary, const std::string& targetPath) {
    const HANDLE handle = handleOf(fd.get());
    if (!::FlushFileBuffers(handle))
        return lastWindowsError(targetPath);
    const std::wstring target = systemPath(absolutePath(targetPath));
    // Renamed while still held, so that no other run can take it for a
    // dead run's in between; the rename itself is then flushed.
    const DWORD error = renameByHandle(handle, target);
    if (error == ERROR_SUCCESS) {
        static_cast<void>(::FlushFileBuffers(handle));
        return {};
    }
    if (error != ERROR_INVALID_PARAMETER && error != ERROR_NOT_SUPPORTED && error != ERROR_INVALID_FUNCTION)
        return renameRefused(error, target, targetPath);
    if (::close(fd.release()) != 0)
        return lastSystemError(targetPath);
    if (!::MoveFileExW(systemPath(temporary).c_str(), target.c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return renameRefused(::GetLastError(), target, targetPath);
    return {};
}

}  // namespace

// The system keeps no owner or permission bits to carry over here, and
// its own access lists are not carried: the new file takes the directory's.
Error AtomicFile::keepOwnerAndMode() {
    return {};
}
Error AtomicFile::keepAttributes() {
    return {};
}

// Another program that rewrote the target since it was opened has made the
// comparison worthless; the name cannot be given to another file while it
// is held open.
bool AtomicFile::oldStillInPlace() const {
    struct stat now {};
    return ::fstat(old_.get(), &now) == 0 && now.st_size == oldStatus_.st_size && now.st_mtime == oldStatus_.st_mtime;
}

Error AtomicFile::openReplacing(WalkedPath target) {
    discard();
    unchanged_ = false;
    written_ = 0;
    target_ = std::move(target);
    if (target_.path.empty())
        return systemError(ENOENT, target_.path);
    // Temporaries of runs that were killed would otherwise pile up until
    // the disk is full.
    removeStaleTemporaries(target_);
    if (Error error = takeTemporary(createTemporaryBeside(target_, 0666)))
        return error;
    startComparing();
    return keepOwnerAndMode();
}

Error AtomicFile::write(std::string_view bytes) {
    if (!fd_)
        return systemError(EBADF, target_.path);
    if (Error error = writeAll(fd_.get(), bytes))
        return withPath(std::move(error), target_.path);
    compareWithOld(bytes);
    written_ += bytes.size();
    return {};
}

Error AtomicFile::commit() {
    if (!fd_)
        return systemError(EBADF, target_.path);
    if (temporaryPath_.empty())
        return ::close(fd_.release()) == 0 ? Error{} : lastSystemError(target_.path);
    if (equalsOld()) {
        discard();
        unchanged_ = true;
        return {};
    }
    // The old file, held open, could not be replaced.
    stopComparing();
    if (Error error = beforeReplacing_ ? beforeReplacing_(target_) : Error{}) {
        discard();
        return error;
    }
    if (Error error = moveIntoPlace(fd_, temporaryPath_, target_.path)) {
        discard();
        return error;
    }
    temporaryPath_.clear();
    clearPendingRemoval();
    noteOutputInPlace();
    fd_.reset();
    return {};
}

}  // namespace arecon
