// Access to IMAIL.AR: records of 2228 bytes, back to back, no header.
#pragma once

#include "tosser/area_record.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace arecon {

// The open area file; closes itself.
struct AreaFile {
    int fd = -1;
    AreaFile() = default;
    AreaFile(const AreaFile&) = delete;
    AreaFile& operator=(const AreaFile&) = delete;
    ~AreaFile();
};

// Opens the file read-only under a shared lock, its name found whatever
// its case on disk. 0 opened and counted; 1 cannot be opened (missing,
// unreadable, not a regular file, locked for writing by another process)
// or its size cannot be found.
[[nodiscard]] std::uint8_t openAreaFile(const std::string& path, std::int32_t& count, AreaFile& handle);

// Reads numberOfRecords whole records into buffer (room for that many);
// recordNumber -1 reads at the current position. 0 when every byte was
// read; 1 when positioning failed, the read failed or came back short.
[[nodiscard]] std::uint8_t readAreaRecords(AreaFile& handle, std::uint8_t* buffer, std::int32_t recordNumber,
                                           std::int32_t numberOfRecords);

// True while the file still holds record recordNumber whole; the file
// may shrink while it is open.
[[nodiscard]] bool areaRecordPresent(const AreaFile& handle, std::int32_t recordNumber);

// Reads the first `size` bytes (at most one record) of record recordNumber
// with one positioned read; the current position stays. 0 when every byte
// was read and the record is then still whole in the file; 1 otherwise.
[[nodiscard]] std::uint8_t readAreaRecordHead(const AreaFile& handle, std::uint8_t* buffer,
                                              std::int32_t recordNumber, std::size_t size);

void closeAreaFile(AreaFile& handle);

}  // namespace arecon
