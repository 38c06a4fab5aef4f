// A file replaced as a whole or not at all: the new text goes to a
// temporary file beside the target, which takes the target's place only
// after every byte was written and flushed without error.
#pragma once

#include "util/file_identity.h"
#include "util/unique_fd.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace arecon {

// Until commit() succeeds the target is untouched; the destructor removes
// the temporary, so a run that ends early (an error thrown through it)
// leaves nothing behind. Each call returns 0, an errno value, or a
// refusal of file_error.h.
class AtomicFile {
public:
    AtomicFile() = default;
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;
    ~AtomicFile();

    // A target that is a symbolic link keeps the link: the file it points
    // to is replaced. A link in a sticky, world-writable directory is
    // followed only when it belongs to this user or to the directory's
    // owner, as the kernel's protected-symlinks rule would have it
    // (refusedForeignLink). This process's standard output or error (as
    // /dev/stdout names it) is written directly; any other target that
    // exists and is no regular file is refused (EISDIR for a directory,
    // refusedNotRegularFile otherwise), never opened, so a pipe cannot
    // hang the run. A target that is one of `inputs` is refused
    // (refusedInputFile, with its index in refusedInput()). An existing
    // regular file that may not be written is refused with the error the
    // direct open would give. Temporaries of the same target left by runs
    // that died are removed first.
    [[nodiscard]] int open(const std::string& path, std::span<const FileIdentity> inputs = {});
    // Writes all of bytes.
    [[nodiscard]] int write(std::string_view bytes);
    // Flushes to the disk and puts the temporary in the target's place. On
    // failure the temporary is removed and the target stays.
    [[nodiscard]] int commit();

    const std::string& targetPath() const { return targetPath_; }
    const std::string& temporaryPath() const { return temporaryPath_; }
    std::size_t refusedInput() const { return refusedInput_; }

private:
    void discard();

    UniqueFd fd_;
    std::string targetPath_;     // the file that is replaced (links resolved)
    std::string temporaryPath_;  // empty when the target is written directly
    std::size_t refusedInput_ = 0;
    // Bytes written, and how many of them the disk was asked to start on.
    static constexpr std::uint64_t writeBackStep = std::uint64_t{4} << 20;
    std::uint64_t written_ = 0;
    std::uint64_t writtenBack_ = 0;
};

// Removes the temporaries of `target` (see temporaryNameOf) that no live
// run holds locked. Returns how many were removed.
std::size_t removeStaleTemporaries(const std::string& target);

}  // namespace arecon
