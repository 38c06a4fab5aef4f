// IMAIL.AR: records of 2228 bytes, back to back, no header. It is opened
// once and read once, front to back, in large blocks; the lock taken at
// the open is held until the file is closed.
#pragma once

#include "tosser/area_record.h"
#include "util/file_identity.h"
#include "util/unique_fd.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace arecon {

class AreaFile {
public:
    // 0 or an errno value (see openLockedForReading); EFBIG for a file of
    // more records than a record number can count.
    [[nodiscard]] int open(const std::string& path);

    // Whole records in the file when it was opened.
    std::int64_t recordCount() const { return recordCount_; }
    // Bytes after the last whole record, which no record holds.
    std::int64_t trailingBytes() const { return trailingBytes_; }
    // The file that was opened, whatever name led to it.
    FileIdentity identity() const { return identity_; }

    // Reads records first .. first + count - 1 into buffer (room for that
    // many). Returns how many of them arrived whole and are still held by
    // the file after the read: fewer than count only when the file shrank
    // or a read failed.
    std::size_t readRecords(std::int64_t first, std::size_t count, std::uint8_t* buffer) const;

private:
    UniqueFd fd_;
    std::int64_t recordCount_ = 0;
    std::int64_t trailingBytes_ = 0;
    FileIdentity identity_;
};

}  // namespace arecon
