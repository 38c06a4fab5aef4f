// File names as the sysop writes them and as DOS systems stored them.
#pragma once

#include <string>
#include <vector>

namespace arecon {

// The directory part of a path, "" for a bare name ("a/b" -> "a", "/b" -> "/").
std::string directoryOf(const std::string& path);
// The last part of a path, the path itself for a bare name ("a/b" -> "b",
// "a/" -> "").
std::string fileNameOf(const std::string& path);
// The path made absolute against the working directory and its "." and
// ".." folded, symbolic links left as they are; the path itself when the
// working directory cannot be known.
std::string absolutePath(const std::string& path);
// `name` inside `directory`; a bare name when the directory is "".
std::string joinPath(const std::string& directory, const std::string& name);

// Whether anything (a file, a folder, a link, dangling or not) has this name.
bool entryExists(const std::string& path);

// Files written on DOS systems carry upper-case names, while the program
// asks for them in whatever case it was told. Returns path itself when it
// names an existing entry; otherwise the path of an entry in the same
// directory whose name equals the last component ignoring ASCII case (the
// first in directory order when several do); otherwise path unchanged, so
// that opening it reports the system's error.
std::string findFileAnyCase(const std::string& path);
// The other entries of path's directory whose names equal path's last
// component ignoring ASCII case, in directory order: names a file of
// another system could have been meant by, beside the one found.
std::vector<std::string> otherNamesAnyCase(const std::string& path);

// The directory of the running executable, as the system knows it; "" when
// it cannot be asked.
std::string executableDirectory();

}  // namespace arecon
