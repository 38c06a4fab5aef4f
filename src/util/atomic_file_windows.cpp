// The Windows build's replacement of a file as a whole: the temporary is
// created beside the target (so the move stays on one volume), flushed to
// the disk and moved over the target with the move itself written through.
#include "util/atomic_file.h"

#include "util/console_control_windows.h"
#include "util/interrupt_cleanup.h"
#include "util/io.h"
#include "util/path.h"
#include "util/windows_error.h"
#include "util/windows_text.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <random>

namespace arecon {

namespace {

std::string temporaryName(const std::string& target) {
    static std::mt19937_64 generator{std::random_device{}() ^ static_cast<std::uint64_t>(::GetCurrentProcessId())};
    const std::string directory = directoryOf(target);
    const std::size_t separator = target.find_last_of("\\/:");
    const std::string base = target.substr(separator == std::string::npos ? 0 : separator + 1, 200);
    char suffix[24];
    std::snprintf(suffix, sizeof suffix, ".%016llx", static_cast<unsigned long long>(generator()));
    return joinPath(directory, "." + base + suffix + ".tmp");
}

// A handle made a descriptor of the C library, which then owns it.
int descriptorOf(HANDLE handle) {
    const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
    if (fd < 0) ::CloseHandle(handle);
    return fd;
}

HANDLE handleOf(int fd) { return reinterpret_cast<HANDLE>(::_get_osfhandle(fd)); }

}  // namespace

AtomicFile::~AtomicFile() { discard(); }

void AtomicFile::discard() {
    fd_.reset();
    if (!temporaryPath_.empty()) {
        ::DeleteFileW(wideName(temporaryPath_).c_str());
        clearPendingRemoval();
    }
    temporaryPath_.clear();
}

// The identities of the run's inputs are not compared here: the C library
// of this build gives no file a number of its own (st_ino is always 0), so
// every file on a drive would look the same.
int AtomicFile::open(const std::string& path, std::span<const FileIdentity>) {
    discard();
    refusedInput_ = 0;
    if (path.empty()) return ENOENT;
    const std::wstring target = wideName(path);

    // Opening the target for writing without changing it tells whether it
    // exists, whether it is a file at all, and whether the user made it
    // read-only, which must stop the run although the move would pass.
    const HANDLE probe = ::CreateFileW(target.c_str(), GENERIC_WRITE,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (probe == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        const DWORD attributes = ::GetFileAttributesW(target.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) return EISDIR;
        if (error != ERROR_FILE_NOT_FOUND) return errnoFromWindowsError(error);
    } else if (::GetFileType(probe) != FILE_TYPE_DISK) {
        // A device (NUL, CON) or a pipe cannot be replaced; it is what the
        // user asked to write to.
        const int fd = descriptorOf(probe);
        if (fd < 0) return EMFILE;
        fd_.reset(fd);
        targetPath_ = path;
        return 0;
    } else {
        ::CloseHandle(probe);
        // The open alone does not tell it where the file system grants
        // everything to an administrator (or to root under Wine).
        const DWORD attributes = ::GetFileAttributesW(target.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) return EACCES;
    }

    std::string temporary;
    {
        // An interruption between creating the temporary and registering
        // it would leave it behind: it waits until the registration is done.
        const ControlEventsDeferred deferred;
        for (int attempt = 0; !fd_; ++attempt) {
            temporary = temporaryName(path);
            if (!registerPendingRemoval(temporary)) return ENAMETOOLONG;
            // Others may read it and the interruption handler may delete it
            // while it is open.
            const HANDLE handle = ::CreateFileW(wideName(temporary).c_str(), GENERIC_WRITE,
                                                FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                                FILE_ATTRIBUTE_NORMAL, nullptr);
            if (handle == INVALID_HANDLE_VALUE) {
                const DWORD error = ::GetLastError();
                clearPendingRemoval();
                if (error != ERROR_FILE_EXISTS || attempt >= 100) return errnoFromWindowsError(error);
                continue;
            }
            const int fd = descriptorOf(handle);
            if (fd < 0) {
                ::DeleteFileW(wideName(temporary).c_str());
                clearPendingRemoval();
                return EMFILE;
            }
            fd_.reset(fd);
        }
    }
    temporaryPath_ = std::move(temporary);
    targetPath_ = path;
    return 0;
}

int AtomicFile::write(std::string_view bytes) {
    if (!fd_) return EBADF;
    return writeAll(fd_.get(), bytes);
}

int AtomicFile::commit() {
    if (!fd_) return EBADF;
    const bool replacing = !temporaryPath_.empty();
    if (replacing && !::FlushFileBuffers(handleOf(fd_.get()))) {
        const int error = lastErrorAsErrno();
        discard();
        return error;
    }
    if (::close(fd_.release()) != 0) {
        const int error = errno;
        discard();
        return error;
    }
    if (!replacing) return 0;
    if (!::MoveFileExW(wideName(temporaryPath_).c_str(), wideName(targetPath_).c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        const int error = lastErrorAsErrno();
        discard();
        return error;
    }
    temporaryPath_.clear();
    clearPendingRemoval();
    return 0;
}

}  // namespace arecon
