// Files written on DOS systems carry upper-case names, while the program
// asks for them in whatever case it was told. On a file system with
// case-sensitive names, find the entry that differs only in case.
#pragma once

#include <string>

namespace arecon {

// Returns path itself when it names an existing entry; otherwise the path
// of an entry in the same directory whose name equals the last component
// ignoring ASCII case (the first in directory order when several do);
// otherwise path unchanged, so that opening it reports the system's error.
std::string findFileAnyCase(const std::string& path);

}  // namespace arecon
