// The temporary file that a replacement is written to: beside its target,
// so the rename stays on one volume, named ".NAME.<16 hex digits>.tmp",
// created exclusively, held locked (or, on Windows, undeletable) for as
// long as it exists, and registered so that an interruption removes it.
#pragma once

#include "util/error.h"
#include "util/path_walk.h"
#include "util/result.h"
#include "util/unique_fd.h"

#include <cstddef>
#include <string>

namespace arecon {

// A temporary made, held open and locked.
struct Temporary {
    UniqueFd fd;
    std::string path;  // as messages name it, beside the target's
};

// Creates the temporary of `target` in the directory the walk holds, with
// the permission bits `mode` (less the umask), and registers it for
// removal.
Result<Temporary> createTemporaryBeside(const WalkedPath& target, unsigned mode);

// Removes the temporary `path` of `target` while `fd` still holds it, so
// that no other run takes it for a dead run's, and forgets its
// registration.
void removeTemporary(const WalkedPath& target, const std::string& path, UniqueFd& fd);

// Removes the temporaries of `target` that no live run holds: those of
// runs that died would otherwise pile up until the disk is full. Returns
// how many were removed.
std::size_t removeStaleTemporaries(const WalkedPath& target);

}  // namespace arecon
