// IMAIL.AR: records of areaRecordSize bytes, back to back, no header. It is opened
// once and read once, front to back, in large blocks; the lock taken at
// the open is held until the file is closed.
#pragma once

#include "tosser/area_record.h"
#include "util/error.h"
#include "util/file_identity.h"
#include "util/unique_fd.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace arecon {

class AreaFile {
public:
    // Refuses what openLockedForReading refuses; EFBIG for a file of more
    // records than a record number can count.
    Error open(const std::string& path);

    // Whole records in the file when it was opened.
    std::int64_t recordCount() const { return recordCount_; }
    // Bytes after the last whole record, which no record holds.
    std::int64_t trailingBytes() const { return trailingBytes_; }
    // The file that was opened, whatever name led to it.
    FileIdentity identity() const { return identity_; }

    // Reads records first .. first + count - 1 into buffer (room for that
    // many). Counts as whole only the records still held by the file after
    // the read: one that shrank no longer holds what was read from its
    // end. The error is that of a read that failed.
    Error readRecords(std::int64_t first, std::size_t count, std::uint8_t* buffer, std::size_t& whole) const;

private:
    UniqueFd fd_;
    std::int64_t recordCount_ = 0;
    std::int64_t trailingBytes_ = 0;
    FileIdentity identity_;
};

}  // namespace arecon
