// What AtomicFile does alike on every system; the replacement itself is
// in atomic_file.cpp and its Windows twin.
#include "util/atomic_file.h"
#include "util/io.h"
#include "util/open_file.h"
#include "util/temporary_file.h"

#include <algorithm>
#include <cstring>

namespace arecon {

AtomicFile::~AtomicFile() {
    discard();
}

// Also run when the object is opened again, so one AtomicFile can serve several targets. The
// temporary goes first, while fd_ still holds it.
void AtomicFile::discard() {
    if (!temporaryPath_.empty())
        removeTemporary(target_, temporaryPath_, fd_);
    fd_.reset();
    temporaryPath_.clear();
    stopComparing();
    deferred_ = {};
    deferredAtOpen_ = false;
}

Error AtomicFile::takeTemporary(Result<Temporary> made) {
    if (!made)
        return made.error();
    fd_ = std::move(made->fd);
    temporaryPath_ = std::move(made->path);
    return {};
}

// A target that cannot be read is taken as changed: it is replaced, as it
// always was.
void AtomicFile::startComparing() {
    stopComparing();
    if (Result<OpenFile> old = openRegularFile(target_, OpenFor::reading)) {
        old_ = std::move(old->fd);
        oldStatus_ = old->status;
    }
    same_ = static_cast<bool>(old_);
}

void AtomicFile::stopComparing() {
    old_.reset();
    oldBytes_ = {};
    same_ = false;
}

// Unlike stopComparing() this keeps old_ open, since the old file is still held for its
// attributes.
void AtomicFile::differs() {
    oldBytes_ = {};
    same_ = false;
}

void AtomicFile::compareWithOld(std::string_view bytes) {
    if (!same_)
        return;
    // written_ must not yet count these bytes: with 8 written and 3 more against an old file of
    // 10, 11 > 10 settles it without a read.
    if (written_ + bytes.size() > static_cast<std::uint64_t>(oldStatus_.st_size))
        return differs();
    constexpr std::size_t piece = std::size_t{1} << 16;
    oldBytes_.resize(std::min(piece, bytes.size()));
    for (std::size_t done = 0; done < bytes.size();) {
        // 150000 bytes are compared as 65536, 65536 and 18928.
        const std::size_t size = std::min(piece, bytes.size() - done);
        std::size_t got = 0;
        const Error error = readAt(old_.get(), oldBytes_.data(), size, static_cast<off_t>(written_ + done), got);
        if (error || got != size || std::memcmp(oldBytes_.data(), bytes.data() + done, size) != 0)
            return differs();
        done += size;
    }
}

bool AtomicFile::equalsOld() const {
    // The size test catches text that is only the beginning of the old: 8 equal bytes of 10 pass
    // every comparison. same_ comes first because it implies that old_ is open.
    return same_ && written_ == static_cast<std::uint64_t>(oldStatus_.st_size) && oldStillInPlace();
}

void AtomicFile::openDirect(UniqueFd fd, const std::string& path) {
    discard();
    fd_ = std::move(fd);
    target_ = {};
    target_.path = path;
    unchanged_ = false;
    replacing_ = false;
}

}  // namespace arecon
