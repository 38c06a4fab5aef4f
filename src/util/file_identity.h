// Which file a name or a descriptor leads to, whatever links lead there.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>

namespace arecon {

struct FileIdentity {
    std::uint64_t device = 0;  // the volume
    std::uint64_t inode = 0;   // the file's number on it
    bool operator==(const FileIdentity&) const = default;
};

inline FileIdentity identityOf(const struct stat& status) {
    return {status.st_dev, status.st_ino};
}

}  // namespace arecon
