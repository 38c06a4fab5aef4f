/*
 * Converts names between UTF-8 and UTF-16, measuring the result with a first system call and
 * filling a string of that size with a second; a failed measurement gives an empty string.
 */
#include "util/windows_text.h"

#include <windows.h>

namespace arecon {

namespace {

std::wstring toWide(UINT codePage, DWORD flags, std::string_view name) {
    const int length = ::MultiByteToWideChar(codePage, flags, name.data(), static_cast<int>(name.size()), nullptr, 0);
    if (length <= 0)
        return {};
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    ::MultiByteToWideChar(codePage, flags, name.data(), static_cast<int>(name.size()), wide.data(), length);
    return wide;
}

}  // namespace

std::wstring wideName(std::string_view name) {
    if (name.empty())
        return {};
    // MB_ERR_INVALID_CHARS makes malformed UTF-8 fail instead of being replaced, and that empty
    // result starts the second try.
    std::wstring wide = toWide(CP_UTF8, MB_ERR_INVALID_CHARS, name);
    return wide.empty() ? toWide(CP_ACP, 0, name) : wide;
}

std::string narrowName(std::wstring_view name) {
    if (name.empty())
        return {};
    // No terminator is counted, as the size is explicit.
    const int length =
        ::WideCharToMultiByte(CP_UTF8, 0, name.data(), static_cast<int>(name.size()), nullptr, 0, nullptr, nullptr);
    if (length <= 0)
        return {};
    std::string narrow(static_cast<std::size_t>(length), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, name.data(), static_cast<int>(name.size()), narrow.data(), length, nullptr,
                          nullptr);
    return narrow;
}

}  // namespace arecon
