// What AtomicFile does alike on every system; the replacement itself is
// in atomic_file.cpp and its Windows twin.
#include "util/atomic_file.h"

#include "util/temporary_file.h"

namespace arecon {

AtomicFile::~AtomicFile() { discard(); }

void AtomicFile::discard() {
    if (!temporaryPath_.empty()) removeTemporary(temporaryPath_, fd_);
    fd_.reset();
    temporaryPath_.clear();
}

void AtomicFile::openDirect(UniqueFd fd, const std::string& path) {
    discard();
    fd_ = std::move(fd);
    targetPath_ = path;
}

}  // namespace arecon
