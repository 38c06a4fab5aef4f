// A file replaced as a whole or not at all: the new text goes to a
// temporary file beside the target, which takes the target's place only
// after every byte was written, flushed and closed without error.
#pragma once

#include "util/unique_fd.h"

#include <string>
#include <string_view>

namespace arecon {

// Until commit() succeeds the target is untouched; the destructor removes
// the temporary, so a run that ends early (an error thrown through it)
// leaves nothing behind. Each call returns 0 or the errno value of the
// call that failed.
class AtomicFile {
public:
    AtomicFile() = default;
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;
    ~AtomicFile();

    // A target that is a symbolic link keeps the link: the file it points
    // to is replaced. A target that exists but is no regular file (a
    // terminal, /dev/null, a pipe) is opened and written directly. An
    // existing regular file that may not be written is refused with the
    // error the direct open would give.
    [[nodiscard]] int open(const std::string& path);
    // Writes all of bytes.
    [[nodiscard]] int write(std::string_view bytes);
    // Flushes to the disk, closes, and puts the temporary in the target's
    // place. On failure the temporary is removed and the target stays.
    [[nodiscard]] int commit();

    const std::string& targetPath() const { return targetPath_; }
    const std::string& temporaryPath() const { return temporaryPath_; }

private:
    void discard();

    UniqueFd fd_;
    std::string targetPath_;     // the file that is replaced (links resolved)
    std::string temporaryPath_;  // empty when the target is written directly
};

}  // namespace arecon
