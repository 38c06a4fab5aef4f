// A file's path walked a part at a time from descriptor to descriptor, so
// that the file is then reached from the directory that holds it, held
// open, and never by its path again: a directory on the way that is
// swapped for a link after the walk is not followed. Whose links may be
// followed on the way is the caller's to judge.
#pragma once

#include "util/error.h"
#include "util/result.h"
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
    // What the walk found at the name, held (O_PATH) so that what was
    // judged is what is opened; none when nothing was there, and on
    // Windows.
    UniqueFd entry;
    // The last link was one of the process file system's links to an open
    // file (/proc/self/fd/1, where /dev/stdout leads): the kernel, not its
    // text, says where it leads, and the file has no name in `directory`
    // (`name` is empty).
    bool openFileLink = false;
};

// A symbolic link the walk met, and where it leads: the file its text
// names, every link on that way followed; for a file not there yet, the
// directory it would be made in (`leadsToMissing`).
struct LinkMet {
    const struct stat& directory;  // that holds the link
    const struct stat& link;       // the link itself, not followed
    const struct stat& leadsTo;
    bool leadsToMissing = false;
    const std::string& path;  // the link as messages name it
};

// Asked for every symbolic link met, once the walk knows where it leads
// and before anything past it is used. An error stops the walk; empty
// follows the link.
using LinkJudge = std::function<Error(const LinkMet& met)>;

// The program's rule for every path it reads or writes: a link is followed
// only where its owner may lead this run, that is when it belongs to the
// user running the program, to root, or to the owner of where it leads
// (Refusal::linkOwnerMismatch); a user cannot make a run of another user's
// read or write a file the first may not. In a directory that every user
// may write to and only the owners of entries may delete from (/tmp, a
// shared spool) a link must also belong to this user or to the directory's
// owner (Refusal::foreignLink): the kernel's protected-symlinks rule,
// which many systems leave off and which does not guard links this program
// resolves itself.
Error judgeLinkByOwner(const LinkMet& met);

// Walks `path` to the directory of the file it names, following each link
// that `judge` allows (every link, when it is empty); a link's text is
// walked from the directory the link lies in, and every link of a chain is
// judged. The last part is followed too, when it is a link, so that the
// file a link names is the one reached. A missing directory on the way is
// ENOENT, a file on the way ENOTDIR, more than 40 links in all (as the
// kernel allows) ELOOP, and a path that names a directory by its form
// ("dir/", "dir/..") EISDIR.
Result<WalkedPath> walkPath(const std::string& path, const LinkJudge& judge);

// What is at the walked name now, the name itself if it is a link; ENOENT
// when nothing is. The error names `file.path`.
Result<struct stat> statusAt(const WalkedPath& file);

}  // namespace arecon
