// The output file, replaced as a whole or not at all: the new text goes to a
// temporary file beside the target, which takes the target's place only
// after every byte was written, flushed and closed without error.
#pragma once

#include <string>
#include <string_view>

namespace arecon {

// An output file being written. Until commitOutputFile succeeds the target
// is untouched; the destructor closes the file and removes the temporary,
// so a run that ends early (an error thrown through it) leaves nothing
// behind.
struct OutputFile {
    int fd = -1;
    std::string targetPath;     // the file that is replaced (links resolved)
    std::string temporaryPath;  // empty when the target is written directly
    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile();
};

// Each returns 0 on success, else the errno value of the call that failed.
//
// A target that is a symbolic link keeps the link: the file it points to is
// replaced. A target that exists but is no regular file (a terminal,
// /dev/null, a pipe) is opened and written directly. An existing regular
// file that may not be written is refused with the error the direct open
// would give.
[[nodiscard]] int openOutputFile(const std::string& path, OutputFile& file);
// Writes all of bytes (partial writes and interruptions are continued).
[[nodiscard]] int writeOutputFile(OutputFile& file, std::string_view bytes);
// Flushes to the disk, closes, and puts the temporary in the target's place.
// On failure the temporary is removed and the target stays as it was.
[[nodiscard]] int commitOutputFile(OutputFile& file);

}  // namespace arecon
