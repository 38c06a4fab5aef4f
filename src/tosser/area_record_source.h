// Where the area records come from: IMAIL.AR on disk for a run, or its
// bytes in memory for the tests and the fuzzer. The selection pass reads
// through this and cannot tell which it has.
#pragma once

#include "util/error.h"

#include <cstddef>
#include <cstdint>

namespace arecon {

class AreaRecordSource {
public:
    virtual ~AreaRecordSource() = default;

    // Whole records in the file when it was opened.
    virtual std::int64_t recordCount() const = 0;
    // Bytes after the last whole record, which no record holds.
    virtual std::int64_t trailingBytes() const = 0;
    // Reads records first .. first + count - 1 into buffer (room for that
    // many); `whole` says how many of them arrived whole. Fewer than count
    // arrive where the file shrank, which is no error, or where a read
    // failed, which is returned.
    virtual Error readRecords(std::int64_t first, std::size_t count, std::uint8_t* buffer,
                              std::size_t& whole) const = 0;
};

}  // namespace arecon
