// File names between the program, which keeps every name as UTF-8 bytes
// (as the command line, the environment and a control file saved as UTF-8
// give them), and the wide-character calls of Windows, which take any name
// the file system can hold whatever the system's code pages are.
#pragma once

#include <string>
#include <string_view>

namespace arecon {

// UTF-8 as UTF-16. Bytes that are no UTF-8 are taken in the system's ANSI
// code page, as a control file saved by an editor of the DOS era has them.
std::wstring wideName(std::string_view name);
// UTF-16 as UTF-8; a lone surrogate, which no UTF-8 can hold, becomes U+FFFD.
std::string narrowName(std::wstring_view name);

}  // namespace arecon
