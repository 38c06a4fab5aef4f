// File names between the program, which keeps them as the bytes it was
// given (in the system's ANSI code page, as the C library's own file calls
// take them), and the wide-character file calls of Windows.
#pragma once

#include <string>
#include <string_view>

namespace arecon {

std::wstring wideName(std::string_view name);
std::string narrowName(std::wstring_view name);

}  // namespace arecon
