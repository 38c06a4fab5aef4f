// The tosser's two files as the selection pass reads them: from the
// directory that IMAIL names for a run (TosserFiles), or from bytes in
// memory for the tests and the fuzzer. The pass cannot tell which it has.
// Nothing here throws: each call answers with an error value, so that
// every message about the files is made in one place, above.
#pragma once

#include "tosser/tosser_config.h"
#include "util/error.h"
#include "util/file_identity.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace arecon {

class TosserSource {
public:
    virtual ~TosserSource() = default;

    virtual Error readConfig(TosserConfig& config) = 0;
    // Opens the area file; its records are then counted and read below,
    // until the source goes.
    virtual Error openAreas() = 0;

    // Whole records in the area file when it was opened.
    virtual std::int64_t recordCount() const = 0;
    // Bytes after the last whole record, which no record holds.
    virtual std::int64_t trailingBytes() const = 0;
    // Reads records first .. first + count - 1 into buffer (room for that
    // many); `whole` says how many of them arrived whole. Fewer than count
    // arrive where the file shrank, which is no error, or where a read
    // failed, which is returned.
    virtual Error readRecords(std::int64_t first, std::size_t count, std::uint8_t* buffer,
                              std::size_t& whole) const = 0;

    // The files as the messages name them.
    virtual std::string configName() const = 0;
    virtual std::string areaName() const = 0;

    // The files that were read, so that the output never lands on one of
    // them; none for bytes in memory.
    virtual std::optional<FileIdentity> configIdentity() const { return std::nullopt; }
    virtual std::optional<FileIdentity> areaIdentity() const { return std::nullopt; }
};

}  // namespace arecon
