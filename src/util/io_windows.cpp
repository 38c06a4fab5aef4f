// The descriptors of the Windows build are the C library's, each over a
// Win32 handle; the transfers go to the handle itself, so no descriptor is
// ever in text mode with its line ends translated. Unlike pread, a read at
// an offset moves the file position; no caller mixes the two kinds of read
// on one descriptor. Text for a console window is handed to it as UTF-16,
// so that every name shows whatever the console's code page.
#include "util/io.h"
#include "util/windows_api.h"

#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>

namespace arecon {

namespace {

// One call moves at most this much, well inside a DWORD.
constexpr std::size_t chunkLimit = 1u << 30;

HANDLE handleOf(int fd) {
    return reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
}

// The ends of a file or of a pipe whose writer has gone are no errors.
bool isEnd(DWORD error) {
    return error == ERROR_HANDLE_EOF || error == ERROR_BROKEN_PIPE;
}

// A transfer fails with a system error, never with a refusal of a name.
Error errorOf(DWORD code) {
    const Error error = windowsError(code);
    return systemError(error.systemCode != 0 || !error ? error.systemCode : EIO);
}

}  // namespace

Error readAt(int fd, void* buffer, std::size_t size, off_t offset, std::size_t& got) {
    got = 0;
    const HANDLE handle = handleOf(fd);
    if (handle == INVALID_HANDLE_VALUE)
        return systemError(EBADF);
    auto* bytes = static_cast<char*>(buffer);
    while (got < size) {
        const auto position = static_cast<std::uint64_t>(offset) + got;
        OVERLAPPED at{};
        at.Offset = static_cast<DWORD>(position & 0xFFFFFFFFu);
        at.OffsetHigh = static_cast<DWORD>(position >> 32);
        DWORD n = 0;
        const auto wanted = static_cast<DWORD>(std::min(size - got, chunkLimit));
        if (!::ReadFile(handle, bytes + got, wanted, &n, &at)) {
            const DWORD error = ::GetLastError();
            if (isEnd(error))
                break;
            return errorOf(error);
        }
        if (n == 0)
            break;
        got += n;
    }
    return {};
}

Error readToEnd(int fd, std::string& bytes) {
    const HANDLE handle = handleOf(fd);
    if (handle == INVALID_HANDLE_VALUE)
        return systemError(EBADF);
    char chunk[65536];
    for (;;) {
        DWORD n = 0;
        if (!::ReadFile(handle, chunk, sizeof chunk, &n, nullptr)) {
            const DWORD error = ::GetLastError();
            return isEnd(error) ? Error{} : errorOf(error);
        }
        if (n == 0)
            return {};
        bytes.append(chunk, n);
    }
}

namespace {

Error writeToConsole(HANDLE console, std::string_view text) {
    const std::wstring wide = wideName(text);
    std::wstring_view rest = wide;
    while (!rest.empty()) {
        DWORD n = 0;
        const auto wanted = static_cast<DWORD>(std::min<std::size_t>(rest.size(), 16384));
        if (!::WriteConsoleW(console, rest.data(), wanted, &n, nullptr))
            return errorOf(::GetLastError());
        if (n == 0)
            return systemError(EIO);
        rest.remove_prefix(n);
    }
    return {};
}

}  // namespace

Error writeAll(int fd, std::string_view bytes) {
    const HANDLE handle = handleOf(fd);
    if (handle == INVALID_HANDLE_VALUE)
        return systemError(EBADF);
    if (DWORD mode = 0; ::GetConsoleMode(handle, &mode))
        return writeToConsole(handle, bytes);
    while (!bytes.empty()) {
        DWORD n = 0;
        const auto wanted = static_cast<DWORD>(std::min(bytes.size(), chunkLimit));
        if (!::WriteFile(handle, bytes.data(), wanted, &n, nullptr))
            return errorOf(::GetLastError());
        if (n == 0)
            return systemError(EIO);
        bytes.remove_prefix(n);
    }
    return {};
}

}  // namespace arecon
