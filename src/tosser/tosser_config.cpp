#include "tosser/tosser_config.h"

#include "tosser/file_lookup.h"
#include "tosser/shared_lock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <new>

namespace arecon {

namespace {

struct FileDescriptor {
    int fd = -1;
    explicit FileDescriptor(int value) : fd(value) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() {
        if (fd >= 0) ::close(fd);
    }
};

std::uint16_t little16(const std::uint8_t* bytes) {
    return static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
}

// Fills block from the start of the file up to its size or the file's end;
// what the file does not hold stays zero. False on a read error.
bool readBlock(int fd, std::array<std::uint8_t, tosserConfigSize>& block) {
    std::size_t done = 0;
    while (done < block.size()) {
        const ssize_t n = ::read(fd, block.data() + done, block.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

AkaAddress TosserConfig::aka(std::uint8_t number) const {
    if (number == 0) return {};
    const std::size_t at = 41 + 8 * static_cast<std::size_t>(number - 1);
    const std::uint8_t* entry = raw.data() + at;
    return AkaAddress{little16(entry), little16(entry + 2), little16(entry + 4), little16(entry + 6)};
}

ConfigResult readTosserConfig(std::string& tosserPath, std::uint8_t& versionMajor, std::uint8_t& versionMinor,
                              std::unique_ptr<TosserConfig>& config) {
    try {
        if (tosserPath.empty()) {
            const char* imail = std::getenv("IMAIL");
            if (!imail) return ConfigResult::noImailVariable;
            // The separator is always added: a doubled one is harmless here.
            tosserPath = std::string(imail) + "/imail.cf";
        }
        auto block = std::make_unique<TosserConfig>();

        // Read-only under a shared lock, so a tosser writing the file at
        // this moment is not read half-way; non-blocking, so that a FIFO in
        // its place is refused instead of hanging the run.
        const FileDescriptor file(::open(findFileAnyCase(tosserPath).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
        if (file.fd < 0) return ConfigResult::openFailed;
        struct stat info {};
        if (::fstat(file.fd, &info) != 0 || !S_ISREG(info.st_mode) || !lockForReading(file.fd))
            return ConfigResult::openFailed;
        // A short file leaves the rest of the block zero, so the address
        // entries it does not hold read as 0:0/0.0 rather than as garbage.
        if (!readBlock(file.fd, block->raw)) return ConfigResult::openFailed;

        versionMajor = block->versionMajor();
        versionMinor = block->versionMinor();
        config = std::move(block);
        return ConfigResult::ok;
    } catch (const std::bad_alloc&) {
        return ConfigResult::noMemory;
    }
}

}  // namespace arecon
