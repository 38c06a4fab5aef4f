// A file's path walked a part at a time from descriptor to descriptor, so
// that the file is then reached from the directory that holds it, held
// open, and never by its path again: a directory on the way that is
// swapped for a link after the walk is not followed. Whose links may be
// followed on the way is the caller's to judge.
#pragma once

#include "util/error.h"
#include "util/unique_fd.h"

#include <sys/stat.h>

#include <functional>
#include <string>

namespace arecon {

struct WalkedPath {
    // The file as messages name it: the path as it was given when no link
    // was met on the way, else the path the links led to. The Windows
    // build, which follows no link of its own, reaches the file by it.
    std::string path;
    // The directory that holds the file, opened without following a link
    // and only to be walked from (O_PATH); none on Windows.
    UniqueFd directory;
    // The file's name in it: no link, though it may be missing.
    std::string name;
};

// Asked for every symbolic link met: the directory that holds it, the link
// itself (neither followed) and the link's path as messages name it. An
// error stops the walk; empty follows the link.
using LinkJudge =
    std::function<Error(const struct stat& directory, const struct stat& link, const std::string& linkPath)>;

// Walks `path` to the directory of the file it names, following each link
// that `judge` allows (every link, when it is empty) from the directory
// the link lies in; the last part is followed too, when it is a link, so
// that the file a link names is the one reached. A missing directory on
// the way is ENOENT, a file on the way ENOTDIR, more than 40 links ELOOP,
// and a path that names a directory by its form ("dir/", "dir/..") EISDIR.
Error walkPath(const std::string& path, const LinkJudge& judge, WalkedPath& walked);

// What is at the walked name now, the name itself if it is a link; false
// (errno set) when nothing is.
bool statusAt(const WalkedPath& file, struct stat& status);

}  // namespace arecon
