// IMAIL.AR: records of 2228 bytes, back to back, no header. It is opened
// once and read once, front to back, in large blocks; the lock taken at
// the open is held until the file is closed.
#pragma once

#include "tosser/area_record.h"
#include "tosser/area_record_source.h"
#include "util/file_identity.h"
#include "util/unique_fd.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace arecon {

class AreaFile final : public AreaRecordSource {
public:
    // Refuses what openLockedForReading refuses; EFBIG for a file of more
    // records than a record number can count.
    Error open(const std::string& path);

    std::int64_t recordCount() const override { return recordCount_; }
    std::int64_t trailingBytes() const override { return trailingBytes_; }
    // The file that was opened, whatever name led to it.
    FileIdentity identity() const { return identity_; }

    // Counts as whole only the records still held by the file after the
    // read: one that shrank no longer holds what was read from its end.
    Error readRecords(std::int64_t first, std::size_t count, std::uint8_t* buffer, std::size_t& whole) const override;

private:
    UniqueFd fd_;
    std::int64_t recordCount_ = 0;
    std::int64_t trailingBytes_ = 0;
    FileIdentity identity_;
};

}  // namespace arecon
