// Names as the wide calls of Windows take them. A name is kept inside in
// the form the user gave it (a drive letter, \\server\share\, \\?\); only
// at the call is it made absolute and, where it is too long for the plain
// form, given the \\?\ prefix that lifts the limit of 260 characters on
// every Windows, manifest or not.
#pragma once

#include <string>
#include <string_view>

namespace arecon {

// The length of the root a path begins with: "C:\", "C:", "\", "\\server\share\",
// "\\?\C:\", "\\?\UNC\server\share\", "\\.\COM1"; 0 for a relative path.
std::size_t rootLength(std::string_view path);

// A ':' past the drive letter: on NTFS it names a stream of another file,
// so the name is no file name at all.
bool holdsStreamColon(std::string_view path);

// The path for CreateFileW and its kind: UTF-16, absolute, with only '\'
// inside the \\?\ namespace (where '/' is a character of the name), and
// with the \\?\ prefix once the plain form would pass the old limit.
std::wstring systemPath(const std::string& path);

// A device the system finds by this name in every folder and with any
// extension ("C:\out\con.ctl" is the console): CON, PRN, AUX, NUL, COM1-9,
// LPT1-9, CONIN$, CONOUT$, or anything under \\.\.
enum class DeviceName { none, nul, other };
DeviceName deviceNameOf(const std::string& path);

}  // namespace arecon
