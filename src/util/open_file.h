// Opening a file that must be a regular file, by its name, without ever
// waiting: a pipe without a writer in the file's place would otherwise
// hang the run, and a terminal never becomes the controlling one. Every
// file the program opens by name, to read or to probe, is opened here.
#pragma once

#include "util/error.h"
#include "util/file_identity.h"
#include "util/path_walk.h"
#include "util/result.h"
#include "util/unique_fd.h"

#include <sys/stat.h>

#include <string>

namespace arecon {

enum class OpenFor {
    // Every other reader and writer may have it open too.
    reading,
    // No other program may hold it open for writing: the share modes of
    // Windows; elsewhere the caller takes a lock.
    readingWithoutWriters,
    // An existing file, neither created nor followed if it is a link.
    writing,
};

// A file opened, and what the system said of it once it was open.
struct OpenFile {
    UniqueFd fd;
    struct stat status {};
};

// The identity of an open file, `status` being what fstat said of it. Where
// the C library numbers no file (Windows), the system is asked through the
// descriptor's handle instead.
FileIdentity identityOf(int fd, const struct stat& status);

// Opens the file and asks what it is: a directory is EISDIR, as on every
// system, anything else that is no regular file Refusal::notRegularFile,
// and neither is kept open. The error names `path`.
Result<OpenFile> openRegularFile(const std::string& path, OpenFor purpose);
// The same, from the directory the walk holds: a link at the name, planted
// since the walk, is not followed (ELOOP). What the walk found there is
// judged before anything is opened, and the file opened must be it
// (Refusal::replacedWhileOpened when another has taken its place since). The error names
// `file.path`.
Result<OpenFile> openRegularFile(const WalkedPath& file, OpenFor purpose);

// openRegularFile after a walk of `path` (util/path_walk.h) that follows
// a link only as judgeLinkByOwner allows, directories on the way included,
// so that a user cannot make another user's run read a file the first may
// not read (Refusal::linkOwnerMismatch or Refusal::foreignLink, naming the
// link). The file opened is the one the judged links led to, whatever they
// were changed to meanwhile; what is no regular file is refused before it
// is opened. The other errors name `path`.
Result<OpenFile> openFollowingOwnedLinks(const std::string& path, OpenFor purpose);

}  // namespace arecon
